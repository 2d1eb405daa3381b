/*
 * Turns one sale into an A4 or A5 invoice by building a tree of layout blocks that pdfPagine makes
 * into PDF bytes. genererRecuPdf loads the fonts and the logo, then PageFacture reads the sale and
 * fills a DocumentPagine: the header, the client block and the table's lines go in the body, the
 * column heads in its head, the totals and signature in its foot. Nothing is measured here: widths
 * are left to weights, stretched blocks and spacers. The same setting picks both the text sizes
 * and the paper.
 */
#include "documents/recu_vente_pdf.h"

#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "documents/entete_page.h"
#include "documents/logo_document.h"

#include <QStringList>

#include <algorithm>

// Amounts print as stored (Formatters::Centimes).
using enum Formatters::Centimes;

using namespace MiseEnPage;

namespace DocumentsPdf {

namespace {

// The sizes of the invoice on A4 or A5.
struct Styles {
    StyleTexte titre, entete, libelle, texte, gras, total;
    // In points: ecartTotaux separates two totals rows, margeInfos stands above and below the
    // client block and ecartInfos between its two rows.
    qreal ecartTotaux, margeInfos, ecartInfos, hauteurLogo;

    explicit Styles(bool a5)
    {
        titre = {.taille = a5 ? 16.0 : 20.0, .gras = true};
        entete = {.taille = a5 ? 11.0 : 13.0};
        libelle = {.taille = a5 ? 9.0 : 11.0};
        texte = {.taille = a5 ? 10.0 : 12.0};
        gras = {.taille = a5 ? 10.0 : 12.0, .gras = true};
        total = {.taille = a5 ? 11.0 : 14.0, .gras = true};
        ecartTotaux = a5 ? 5 : 7;
        margeInfos = a5 ? 6 : 8;
        ecartInfos = a5 ? 5 : 8;
        hauteurLogo = a5 ? 36 : 50;
    }
};

// Points at 72 per inch: 210 mm / 25.4 x 72 = 595.28, and 148 mm / 25.4 x 72 = 419.53.
const QSizeF a4(595.28, 841.89);
const QSizeF a5(419.53, 595.28);

// Amounts of the totals: the shop's currency does not apply to the invoice.
QString fcfa(double v) { return Formatters::montantDocument(v); }
// Prices and amounts of the table, with their centimes: "1 000,00", "1 234,50".
QString prix(double v) { return Formatters::nombre(v, toujours); }

// Keeps a reference to the sale, so the RecuVenteData must outlive the object; the logo is held by
// value.
class PageFacture {
public:
    PageFacture(const RecuVenteData& d, const QImage& logo)
        : d_(d), logo_(logo), st_(d.config.formatFacture == QStringLiteral("A5"))
    {
    }

    DocumentPagine construire() const
    {
        DocumentPagine doc;
        // The body's order is the printed order: these blocks come before the table's lines, so
        // they print once, at the top of the first page.
        doc.corps = {entete(), infos(), ecartV(4)};
        // One weight per cell of the rows made by lignesTableau; a column added or removed there
        // needs the same change here.
        TableauEnBlocs t = tableauEnBlocs({{.poids = 35}, {.poids = 12}, {.poids = 15}, {.poids = 18}, {.poids = 18}},
                                          lignesTableau(), styleTableau());
        doc.tete = t.tete;
        // Each line becomes its own block of the body, which lets a long sale break between two
        // lines. The blocks are moved out, as t.lignes is not read again.
        for (Ptr& l : t.lignes) doc.corps.push_back(std::move(l));
        doc.pied = pied();
        // The page number prints 2 points under the labels: 11 - 2 = 9 on A4, 9 - 2 = 7 on A5.
        doc.styleNumero = st_.libelle.avecTaille(st_.libelle.taille - 2);
        return doc;
    }

private:
    Ptr entete() const
    {
        const Ptr lignes = entetePage(d_.config, st_.titre, st_.entete);
        // Without a logo the shop's lines take the whole row; with one they stretch over what the
        // image and the 10-point gap leave.
        const Ptr haut = logo_.isNull()
                             ? lignes
                             : ligne({image(logo_, st_.hauteurLogo), ecartH(10), etendu(lignes)}, Alignement::Centre);
        return colonne({haut, ecartV(6), regle(16, 1.5)});
    }

    Ptr infos() const;

    StyleTableau styleTableau() const
    {
        StyleTableau s;
        s.bordure = 1;
        s.fondEntete = QColor(224, 224, 224);
        s.remplissage = QMarginsF(4, 3, 4, 3);
        return s;
    }

    std::vector<std::vector<Cellule>> lignesTableau() const;

    // A totals line as wide as its content, against the right edge.
    Ptr totRow(const QString& libelle, const QString& valeur, const StyleTexte& sl, const StyleTexte& sv) const
    {
        return ligne({espaceur(), texte(libelle, sl), ecartH(6), texte(valeur, sv)}, Alignement::Fin);
    }

    Ptr totaux() const;

    Ptr signature() const
    {
        // The cashier of the sale comes first and the shop's signatory only replaces an empty
        // name. With both empty, the 28-point blank for the signature stays and no name follows
        // it.
        const QString nom = d_.caissier.isEmpty() ? d_.config.signataire : d_.caissier;
        std::vector<Ptr> c = {texte(QStringLiteral("La Caisse"), st_.gras.avecAlignement(Qt::AlignHCenter)),
                              ecartV(28)};
        if (!nom.isEmpty()) c.push_back(texte(nom, st_.texte.avecAlignement(Qt::AlignHCenter)));
        return marge(ligne({espaceur(), colonne(std::move(c))}), QMarginsF(0, 6, 0, 0));
    }

    // Totals, payment and signature: together at the foot of the last page.
    Ptr pied() const
    {
        return colonne({regle(16, 1.5), ecartV(2), totaux(), regle(16, 0.5), signature()});
    }

    const RecuVenteData& d_;
    QImage logo_;
    Styles st_;
};

Ptr PageFacture::infos() const
{
    const StyleTexte droite = st_.texte.avecAlignement(Qt::AlignRight);
    std::vector<Ptr> client = {texte(QStringLiteral("Client :  ") + d_.clientNom, st_.texte)};
    // Each row of this block has one stretched text. With a phone it is the contact, pushed to the
    // right edge; without one the client's name takes that place.
    if (!d_.clientTel.isEmpty()) {
        client.push_back(ecartH(10));
        client.push_back(etendu(texte(QStringLiteral("Contact :  ") + d_.clientTel, droite)));
    }
    // The client's name may be long: it wraps in what the contact leaves.
    if (client.size() == 1) client[0] = etendu(client[0]);
    return marge(colonne({ligne({texte(QStringLiteral("Facture N° :  ") + QString::number(d_.folioId), st_.gras),
                                 ecartH(10),
                                 etendu(texte(QStringLiteral("Date :  ") + Formatters::dateHeure(d_.date), droite))}),
                          ecartV(st_.ecartInfos), ligne(std::move(client))}),
                 QMarginsF(0, st_.margeInfos, 0, st_.margeInfos));
}

// Row 0 holds the column heads and the sale's lines follow in their own order. Each row must have
// five cells in the same order as the heads.
std::vector<std::vector<Cellule>> PageFacture::lignesTableau() const
{
    const auto cellule = [](const QString& t, const StyleTexte& s, Qt::Alignment a) {
        return Cellule(t, s.avecAlignement(a));
    };
    StyleTexte g = st_.gras; // the heads shrink to their column rather than break
    g.ajuster = true;
    const StyleTexte& n = st_.texte;
    std::vector<std::vector<Cellule>> r = {{cellule(QStringLiteral("Boisson"), g, Qt::AlignLeft),
                                            cellule(QStringLiteral("Quantité"), g, Qt::AlignHCenter),
                                            cellule(QStringLiteral("Conditionnement"), g, Qt::AlignHCenter),
                                            cellule(QStringLiteral("PVUTTC"), g, Qt::AlignRight),
                                            cellule(QStringLiteral("Montant"), g, Qt::AlignRight)}};
    for (const LigneVente& l : d_.lignes) {
        // imprimee() gives the price, quantity and pack that print together. parColis is
        // dereferenced only when it is set: a pack of 12 prints "Lot 12", otherwise "Unité". The
        // amount comes from montant(), not from multiplying the two printed figures.
        const LigneVente::Imprimee i = l.imprimee();
        const QString conditionnement =
            i.parColis ? QStringLiteral("Lot ") + Formatters::quantiteExacte(*i.parColis) : QStringLiteral("Unité");
        r.push_back({cellule(l.produit.nom, n, Qt::AlignLeft),
                     cellule(Formatters::quantiteExacte(i.quantite), n, Qt::AlignHCenter),
                     cellule(conditionnement, n, Qt::AlignHCenter), cellule(prix(i.prix), n, Qt::AlignRight),
                     cellule(prix(l.montant()), n, Qt::AlignRight)});
    }
    return r;
}

// Rows are pushed from top to bottom and each optional row brings its own gap, so an absent
// discount or balance leaves no hole.
Ptr PageFacture::totaux() const
{
    std::vector<Ptr> c;
    // A null style means the default one: the label style on the left, the plain text style on the
    // right.
    const auto ligneTot = [&](const QString& l, const QString& v, const StyleTexte* sl = nullptr,
                              const StyleTexte* sv = nullptr) {
        c.push_back(totRow(l, v, sl ? *sl : st_.libelle, sv ? *sv : st_.texte));
    };
    const auto ecartG = [&] { c.push_back(ecartV(st_.ecartTotaux)); };
    // netAPayer is already after the discount, so the total before it is rebuilt by addition: 9
    // 000 net with 1 000 off prints 10 000, -1 000, then 9 000.
    if (d_.remiseMontant > 0) {
        ligneTot(QStringLiteral("Total produits :"), fcfa(d_.netAPayer + d_.remiseMontant));
        ecartG();
        ligneTot(QStringLiteral("Remise (") + Formatters::pourcentage(d_.remisePct()) + QStringLiteral("%) :"),
                 QLatin1Char('-') + fcfa(d_.remiseMontant));
        ecartG();
    }
    ligneTot(QStringLiteral("Net à payer :"), fcfa(d_.netAPayer), &st_.gras, &st_.total);
    if (d_.soldeUtilise > 0) {
        ecartG();
        ligneTot(QStringLiteral("Solde compte :"), QLatin1Char('-') + fcfa(d_.soldeUtilise));
    }
    ecartG();
    if (d_.modePaiement == QStringLiteral("credit")) {
        ligneTot(QStringLiteral("Avance payée :"), fcfa(d_.montantPaye));
        ecartG();
        // Never negative: 10 000 to pay with 4 000 paid leaves 6 000, and 12 000 paid leaves 0.
        ligneTot(QStringLiteral("Reste à payer :"), fcfa(std::max(0.0, d_.netAPayer - d_.montantPaye)), nullptr,
                 &st_.gras);
    } else {
        ligneTot(QStringLiteral("Mt Payé :"), fcfa(d_.montantPaye));
        ecartG();
        ligneTot(QStringLiteral("Mt Rendu :"), fcfa(d_.montantRendu));
        // The amount is the same for both kinds of client; clientPassage changes only the label.
        if (d_.versCompte > 0) {
            ecartG();
            ligneTot(d_.clientPassage ? QStringLiteral("Avoir :") : QStringLiteral("Vrst cpte :"),
                     fcfa(d_.versCompte));
        }
    }
    ecartG();
    QStringList parts;
    // Keeps the modes with a positive amount: 5 000 in cash and 2 000 by mobile give "Espèces 5
    // 000 + Mobile 2 000". When no mode qualifies, a single "-" prints.
    const auto part = [&](const char16_t* mode, double v) {
        if (v > 0) parts << QString::fromUtf16(mode) + QLatin1Char(' ') + Formatters::nombre(v, siPresents);
    };
    part(u"Espèces", d_.especes);
    part(u"Mobile", d_.mobile);
    part(u"Carte", d_.carte);
    const QString modes = parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(" + "));
    c.push_back(texte(QStringLiteral("Réglé par : ") + modes, st_.libelle.avecAlignement(Qt::AlignRight)));
    return colonne(std::move(c));
}

} // namespace

QByteArray genererRecuPdf(const RecuVenteData& data)
{
    // Must stay the same test as in PageFacture's constructor, or the text sizes of one format
    // would print on the paper of the other. The match is exact, so "a5" or an empty setting gives
    // A4.
    const bool formatA5 = data.config.formatFacture == QStringLiteral("A5");
    const Polices polices{loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)};
    const QImage logo = data.config.logoSurPdf
                            ? _chargerLogo(data.config.logoData, data.config.logoUrl, QStringLiteral("recu_vente_pdf"))
                            : QImage();
    const PageFacture page(data, logo);
    const FormatPage format{formatA5 ? a5 : a4, QMarginsF(20, 20, 20, 20)};
    const QByteArray pdf = pdfPagine(page.construire(), format, polices, QStringLiteral("Facture %1").arg(data.folioId));
    // An empty array is how a failed rendering shows; it becomes an exception so that the caller
    // never receives an empty document.
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("la facture PDF n'a pas pu être créée"));
    return pdf;
}

} // namespace DocumentsPdf
