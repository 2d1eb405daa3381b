/*
 * Lays out one sale as a narrow receipt and renders it as a single ticket page.
 * genererVenteTicketPdf takes the paper, fonts, footer and base size from the printer settings,
 * PageVente stacks the blocks from the shop's header down to the footer, and pdfTicket draws them.
 * The totals are built later than the rest, once their width is known, because their indent and
 * the choice between one row and two lines depend on it. That choice rests on the estimate of
 * _largeurEstimee, not on a measure.
 */
#include "documents/recu_vente_ticket_pdf.h"

#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "documents/entete_boutique.h"
#include "documents/logo_document.h"

#include <algorithm>

// Amounts print as stored (Formatters::Centimes).
using enum Formatters::Centimes;

using namespace MiseEnPage;

namespace DocumentsPdf {

namespace {

const qreal droite3mm = mm(3); // free room right of every amount

// The text styles of the ticket, scaled by taille / 8.
struct Styles {
    StyleTexte titre, petit, libelle, valeur, grandeValeur, article;

    explicit Styles(double taille)
    {
        // A size of zero or less counts as 8, so the scale is never null or negative. A base of 10
        // gives 1.25: labels at 10 points, the title at 16.25.
        const double s = (taille > 0 ? taille : 8) / 8;
        titre = {.taille = 13 * s, .gras = true};
        petit = {.taille = 7 * s};
        libelle = {.taille = 8 * s};
        valeur = {.taille = 8 * s, .gras = true};
        grandeValeur = {.taille = 10 * s, .gras = true};
        article = {.taille = 7.5 * s, .gras = true};
    }
};

Ptr centre(const QString& t, const StyleTexte& s) { return texte(t, s.avecAlignement(Qt::AlignHCenter)); }

// The 3 mm (about 8.5 points) are part of the block, so ligneTotal has to count them when it
// estimates whether a row fits.
Ptr aDroite(const QString& t, const StyleTexte& s)
{
    return marge(texte(t, s.avecAlignement(Qt::AlignRight)), QMarginsF(0, 0, droite3mm, 0));
}

// Refers to the sale without copying it, and the block tree refers back to this object: both must
// live until the PDF is drawn.
class PageVente {
public:
    PageVente(const RecuVenteData& d, const QImage& logo, const QString& pied, double taille)
        : d_(d), logo_(logo), pied_(pied), st_(taille),
          devise_(deviseDocument(d.config))
    {
    }

    Ptr construire() const
    {
        std::vector<Ptr> c;
        entete(c);
        std::vector<Ptr> infos = {ligneInfo(QStringLiteral("Reçu N° :"), QString::number(d_.folioId)),
                                  ligneInfo(QStringLiteral("Date :"),
                                            Formatters::dateHeure(d_.date)),
                                  ligneInfo(QStringLiteral("Client :"), d_.clientNom)};
        // An empty phone drops its row, while an empty cashier keeps the row and prints "-".
        if (!d_.clientTel.isEmpty()) infos.push_back(ligneInfo(QStringLiteral("Contact :"), d_.clientTel));
        infos.push_back(ligneInfo(QStringLiteral("Caissier :"), d_.caissier.isEmpty() ? QStringLiteral("-")
                                                                                       : d_.caissier));
        c.push_back(marge(colonne(std::move(infos)), QMarginsF(0, 1, 0, 1)));
        c.push_back(regle(7, 1));
        // The currency is named once in this head, which is why the amounts of the articles below
        // print without it.
        c.push_back(ligne({etendu(texte(QStringLiteral("Article"), st_.valeur)),
                           aDroite(QStringLiteral("Montant (") + devise_ + QLatin1Char(')'), st_.valeur)}));
        c.push_back(regle(5, 0.5));
        for (const LigneVente& l : d_.lignes) c.push_back(article(l));
        c.push_back(ecartV(2));
        c.push_back(regle(7, 1));
        // The lambda runs during layout, when the usable width w is known, hence after
        // construire() has returned; it captures this, not a copy.
        c.push_back(marge(constructeur([this](qreal w) { return blocTotaux(w); }), QMarginsF(0, 2, 0, 2)));
        c.push_back(regle(5, 0.5));
        if (!pied_.isEmpty()) {
            c.push_back(ecartV(4));
            c.push_back(centre(pied_, st_.petit));
        }
        return colonne(std::move(c));
    }

private:
    // Appends to the caller's list, so it has to be called before the other blocks are pushed.
    void entete(std::vector<Ptr>& c) const
    {
        c.push_back(enteteBoutique(d_.config, logo_, st_.titre, st_.petit));
        c.push_back(ecartV(6));
        c.push_back(centre(QStringLiteral("REÇU DE VENTE"), st_.titre));
        c.push_back(ecartV(2));
        c.push_back(regle(7, 1));
    }

    Ptr ligneInfo(const QString& libelle, const QString& valeur) const
    {
        return marge(ligne({texte(libelle, st_.libelle), ecartH(6), etendu(texte(valeur, st_.valeur))}),
                     QMarginsF(0, 2, 0, 2));
    }

    // The name has its own line. Under it, 16 points in, come the detail and the amount: 3 packs
    // of 12 at 5 000 give "5 000  x  3 (lot 12)". The detail takes the stretched place, so a long
    // one gives way to the amount.
    Ptr article(const LigneVente& l) const
    {
        const LigneVente::Imprimee i = l.imprimee();
        const QString suffixe = i.parColis
                                    ? QStringLiteral(" (lot ") + Formatters::quantiteExacte(*i.parColis) + QLatin1Char(')')
                                    : QString();
        const QString detail =
            nombre(i.prix) + QStringLiteral("  x  ") + Formatters::quantiteExacte(i.quantite) + suffixe;
        return colonne({marge(texte(l.produit.nom, st_.article), QMarginsF(0, 4, 0, 0)),
                        marge(ligne({etendu(texte(detail, st_.libelle)), ecartH(6),
                                     aDroite(nombre(l.montant()), st_.valeur)},
                                    Alignement::Fin),
                              QMarginsF(16, 0, 0, 0))});
    }

    // Prices and amounts as stored: their centimes when they have any.
    static QString nombre(double v) { return Formatters::nombre(v, siPresents); }
    QString montant(double v) const { return Formatters::montantDocument(v, devise_); }

    // Builds one totals row. Only a row given its own style, the large figures, may split in two
    // lines; the others stay on one row whatever the estimate says.
    Ptr ligneTotal(qreal largeur, const QString& libelle, const QString& valeur, qreal retrait = 0,
                   const StyleTexte* style = nullptr) const
    {
        const StyleTexte& sv = style ? *style : st_.valeur;
        // "Net à payer :" at 8 points counts 54.7 and "12 500 FCFA" in bold at 10 counts 60; with
        // the gap of 6 and the 8.5 margin the row needs about 129.2 points. It fits in 70% of 72
        // mm (142.9) but not in 70% of 60 mm (119).
        const bool tient = _largeurEstimee(libelle, st_.libelle.taille, false) + 6
                               + _largeurEstimee(valeur, sv.taille) + droite3mm
                           <= largeur;
        Ptr contenu;
        if (!style || tient) {
            std::vector<Ptr> r;
            if (retrait > 0) r.push_back(ecartH(retrait));
            r.push_back(texte(libelle, st_.libelle));
            r.push_back(ecartH(6));
            r.push_back(etendu(aDroite(valeur, sv)));
            contenu = ligne(std::move(r), style ? Alignement::Fin : Alignement::Debut);
        } else {
            // retrait is applied neither here nor in the estimate: the callers that indent a row
            // give it no style, so they never reach this branch.
            contenu = colonne({texte(libelle, st_.libelle), aDroite(valeur, sv)});
        }
        return marge(contenu, QMarginsF(0, 2, 0, 2));
    }

    Ptr blocTotaux(qreal w) const
    {
        // From 60 mm of usable width the totals keep to the right 70%; narrower paper gives them
        // the full width. This 0.7 and the 0.3 of the blank at the end must add up to 1, or the
        // estimate would be made for another width than the real one.
        const bool retrait = w >= mm(60);
        const qreal largeur = retrait ? 0.7 * w : w;
        std::vector<Ptr> r;
        const auto ajouter = [&](const QString& libelle, const QString& valeur, qreal decale = 0,
                                 const StyleTexte* style = nullptr) {
            r.push_back(ligneTotal(largeur, libelle, valeur, decale, style));
        };
        if (d_.remiseMontant > 0) {
            ajouter(QStringLiteral("Total produits :"), montant(d_.netAPayer + d_.remiseMontant));
            ajouter(QStringLiteral("Remise (") + Formatters::pourcentage(d_.remisePct()) + QStringLiteral("%) :"),
                    QLatin1Char('-') + montant(d_.remiseMontant));
        }
        ajouter(QStringLiteral("Net à payer :"), montant(d_.netAPayer), 0, &st_.grandeValeur);
        if (d_.soldeUtilise > 0)
            ajouter(QStringLiteral("Solde compte :"), QLatin1Char('-') + montant(d_.soldeUtilise));
        if (d_.modePaiement == QStringLiteral("credit")) {
            ajouter(QStringLiteral("Avance payée :"), montant(d_.montantPaye));
            ajouter(QStringLiteral("Reste à payer :"), montant(std::max(0.0, d_.netAPayer - d_.montantPaye)), 0,
                    &st_.grandeValeur);
        } else {
            ajouter(QStringLiteral("Payé :"), montant(d_.montantPaye));
            ajouter(QStringLiteral("Rendu :"), montant(d_.montantRendu));
            if (d_.versCompte > 0)
                ajouter(d_.clientPassage ? QStringLiteral("Avoir :") : QStringLiteral("Vers compte :"),
                        montant(d_.versCompte));
        }
        // With nothing paid the whole breakdown is left out. Otherwise cash always shows, even at
        // zero, and the other modes show when the shop has them on.
        if (d_.montantPaye > 0) {
            r.push_back(marge(texte(QStringLiteral("Réglé par :"), st_.libelle), QMarginsF(0, 2, 0, 0)));
            ajouter(QStringLiteral("Espèces :"), montant(d_.especes), 12);
            // The amount is tested as well as the setting, so a sale paid by mobile still shows it
            // when the mode is off in the configuration.
            if (d_.config.mobileMoneyActif || d_.mobile > 0)
                ajouter(QStringLiteral("Mobile :"), montant(d_.mobile), 12);
            if (d_.config.carteActif || d_.carte > 0) ajouter(QStringLiteral("Carte :"), montant(d_.carte), 12);
        }
        const Ptr bloc = colonne(std::move(r));
        if (!retrait) return bloc;
        return ligne({ecartH(0.3 * w), etendu(bloc)});
    }

    const RecuVenteData& d_;
    QImage logo_;
    QString pied_;
    Styles st_;
    QString devise_;
};

} // namespace

QByteArray genererVenteTicketPdf(const RecuVenteData& data, const TicketPrinterConfig& reglages)
{
    const FormatTicket format = formatTicket(reglages, MargesTicket::vente);
    const Polices polices{loadPdfFont(reglages.pdfPolice, false), loadPdfFont(reglages.pdfPolice, true)};
    const QImage logo = data.config.logoSurTickets
                            ? _chargerLogo(data.config.logoData, data.config.logoUrl,
                                           QStringLiteral("recu_vente_ticket_pdf"))
                            : QImage();
    const PageVente vente(data, logo, reglages.piedTicket, reglages.pdfTaille); // the page's builder refers to it
    const Ptr page = vente.construire();
    // Layout happens in this call, so vente and data must both still be alive here.
    const QByteArray pdf = pdfTicket(*page, format.largeurPt, format.margesPt, polices,
                                     QStringLiteral("Reçu %1").arg(data.folioId));
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le ticket PDF n'a pas pu être créé"));
    return pdf;
}

// Bold changes only the characters that are neither digits nor spaces. "1 500" at 8 points gives
// (4 x 0.56 + 0.28) x 8 = 20.16; an empty text gives 0.
double _largeurEstimee(const QString& texte, double taille, bool gras)
{
    double somme = 0;
    // Going through UCS-4 counts a character outside the basic plane once; as UTF-16 it would
    // count as two.
    for (const char32_t point : texte.toUcs4()) {
        if (point >= U'0' && point <= U'9')
            somme += 0.56;
        else if (point == 0x20 || point == 0xA0 || point == 0x202F)
            somme += 0.28;
        else
            somme += gras ? 0.66 : 0.60;
    }
    return somme * taille;
}

} // namespace DocumentsPdf
