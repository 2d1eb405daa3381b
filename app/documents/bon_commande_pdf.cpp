/*
 * Builds a supplier order as a paged A4 or A5 PDF. A stored total above 0 gives the priced form,
 * with unit prices and amounts; otherwise the form has an empty column for the approved
 * quantities. That single choice, made when the document object is constructed, drives the column
 * widths, the table cells, the title and the signature label, which have to stay in step. The
 * generator loads fonts and logo, has the object assemble its list of blocks, and hands them to
 * the pager.
 */
#include "documents/bon_commande_pdf.h"

#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "documents/entete_page.h"
#include "documents/logo_document.h"

#include <QDate>

using namespace MiseEnPage;

namespace {

// Page sizes in points, at 72 per inch: 210 mm / 25.4 × 72 = 595.28. A5 is 148 × 210 mm, hence its
// height equals the A4 width.
const QSizeF a4(595.28, 841.89);
const QSizeF a5(419.53, 595.28);
const QColor fondEntete(0xE0, 0xE0, 0xE0);
const QColor fondTotaux(0xEE, 0xEE, 0xEE);

// The sizes of the order on A4 or A5, in points.
struct Tailles {
    qreal nom, ligne, titre, numero, texte, petit, logo;
    // The fixed columns after "Désignation", which takes what they leave.
    std::vector<qreal> colonnes;

    // chiffre says whether the order shows prices; it changes only the columns, not the type
    // sizes.
    Tailles(bool formatA5, bool chiffre)
    {
        nom = formatA5 ? 16 : 20;
        ligne = formatA5 ? 10 : 12;
        titre = formatA5 ? 11 : 13;
        numero = formatA5 ? 10 : 12;
        texte = formatA5 ? 9 : 11;
        petit = formatA5 ? 8 : 10;
        logo = formatA5 ? 36 : 50;
        // The widths must number one less than the cells of a table row: four for the five cells
        // of a priced order, three for the four cells of an unpriced one. On A4 they add up to 325
        // with prices and 288 without, and the designation gets the rest of the width.
        if (chiffre)
            colonnes = formatA5 ? std::vector<qreal>{55, 55, 70, 75} : std::vector<qreal>{70, 70, 90, 95};
        else
            colonnes = formatA5 ? std::vector<qreal>{90, 65, 54} : std::vector<qreal>{115, 95, 78};
    }
};

// Holds the order and the configuration by reference, so both must outlive the object; generer
// keeps it on the stack for the length of one call. The logo is held by value and may be null.
class DocumentBonCommande {
public:
    DocumentBonCommande(const StockAppro& appro, const ConfigCave& config, const QImage& logo)
        : appro_(appro), config_(config), logo_(logo), chiffre_(appro.montant_total > 0),
          t_(config.formatFacture == QStringLiteral("A5"), chiffre_)
    {
    }

    // Assembles the blocks in print order. It changes no member, so each call builds a new
    // document from the same data.
    DocumentPagine construire() const
    {
        DocumentPagine doc;
        doc.numeroter = false;
        doc.corps = {entete(), ecartV(6), titre(), ecartV(8), fournisseur(), ecartV(10)};
        // The head row once, at the top of the table (the first block): the rows that go on to
        // a further page come without it.
        TableauEnBlocs table = tableauEnBlocs(colonnes(), lignesTableau(), styleTableau());
        // Every table row becomes a block of its own in the body, which lets a long order continue
        // on another page between two rows.
        for (Ptr& l : table.lignes) doc.corps.push_back(std::move(l));
        // The 28 pt gap and the signatures are grouped in one block instead of two.
        doc.corps.push_back(colonne({ecartV(28), signatures()}));
        const QString mentions = pdfSafe(config_.mentionsLegales);
        // The legal notice brings its own gap and rule in the same block, so an empty notice
        // leaves no stray line at the foot.
        if (!mentions.isEmpty())
            doc.corps.push_back(colonne({ecartV(16), regle(16, 0.5), ecartV(4),
                                         texte(mentions, style(t_.petit).avecAlignement(Qt::AlignHCenter))}));
        return doc;
    }

private:
    static StyleTexte style(qreal taille, bool gras = false) { return {.taille = taille, .gras = gras}; }

    QString fournisseurNom() const { return pdfSafe(appro_.fournisseur_nom); }

    Ptr entete() const
    {
        const Ptr lignes = DocumentsPdf::entetePage(config_, style(t_.nom, true), style(t_.ligne), 3, 4);
        // Without a logo the shop lines stand alone and take the full width; with one they take
        // what is left beside it.
        const Ptr haut = logo_.isNull()
                             ? lignes
                             : ligne({image(logo_, t_.logo), ecartH(10), etendu(lignes)}, Alignement::Centre);
        return colonne({haut, ecartV(6), regle(16, 1.5)});
    }

    Ptr titre() const
    {
        // The order date is stored as text. Surrounding spaces are dropped, and an empty or
        // unreadable date falls back to today, so such an order shows a different date when
        // printed on another day.
        QDate jour = QDate::fromString(appro_.date_commande.trimmed(), Qt::ISODate);
        if (!jour.isValid()) jour = Horloge::aujourdhui();
        const QString numero = BonCommandePdf::numero(appro_.id) + QStringLiteral("  —  ") + Formatters::date(jour);
        return ligne({etendu(texte(chiffre_ ? QStringLiteral("COMMANDE") : QStringLiteral("BON DE COMMANDE"),
                                   style(t_.titre, true))),
                      ecartH(10), texte(numero, style(t_.numero).avecAlignement(Qt::AlignRight))},
                     Alignement::Centre);
    }

    Ptr fournisseur() const
    {
        const QString nom = fournisseurNom();
        const Ptr bloc = colonne({texte(QStringLiteral("Fournisseur :"), style(t_.texte)), ecartV(2),
                                  nom.isEmpty() ? texte(QStringLiteral("Sans fournisseur"), style(t_.texte))
                                                : texte(nom, style(t_.texte, true))});
        const QString notes = pdfSafe(appro_.notes);
        // Without notes the supplier block is returned alone; otherwise the two blocks sit side by
        // side, both stretching.
        if (notes.isEmpty()) return bloc;
        const Ptr blocNotes =
            colonne({texte(QStringLiteral("Notes :"), style(t_.texte)), ecartV(2), texte(notes, style(t_.texte))});
        return ligne({etendu(bloc), etendu(blocNotes)});
    }

    std::vector<ColonneTableau> colonnes() const
    {
        // The first column has a weight and no fixed width, so it absorbs the space that the
        // others leave.
        std::vector<ColonneTableau> c = {{.poids = 1}};
        for (qreal l : t_.colonnes) c.push_back({.fixe = l});
        return c;
    }

    StyleTableau styleTableau() const
    {
        StyleTableau s;
        s.bordure = 0.5;
        s.fondEntete = fondEntete;
        s.remplissage = QMarginsF(4, 4, 4, 4);
        return s;
    }

    // Returns the head row, one row per order line and the totals row, in that order. Every row
    // must have as many cells as colonnes() gives columns, which is why each branch on chiffre_
    // here matches the one in Tailles.
    std::vector<std::vector<Cellule>> lignesTableau() const
    {
        const StyleTexte n = style(t_.texte);
        StyleTexte g = style(t_.texte, true);
        StyleTexte tete = g; // a head shrinks to its column rather than break
        tete.ajuster = true;
        const auto c = [](const QString& texte, const StyleTexte& s, Qt::Alignment a) {
            return Cellule(texte, s.avecAlignement(a));
        };
        const auto totaux = [&](const QString& texte, Qt::Alignment a) { return c(texte, g, a).avecFond(fondTotaux); };

        std::vector<std::vector<Cellule>> r;
        // Two more than the lines: the head and the totals.
        r.reserve(std::size_t(appro_.lignes.size()) + 2);
        if (chiffre_)
            r.push_back({c(QStringLiteral("Désignation"), tete, Qt::AlignLeft),
                         c(QStringLiteral("Unité"), tete, Qt::AlignHCenter), c(QStringLiteral("Qté"), tete, Qt::AlignHCenter),
                         c(QStringLiteral("Prix unit."), tete, Qt::AlignRight),
                         c(QStringLiteral("Montant"), tete, Qt::AlignRight)});
        else
            r.push_back({c(QStringLiteral("Désignation"), tete, Qt::AlignLeft),
                         c(QStringLiteral("Unité"), tete, Qt::AlignHCenter),
                         c(QStringLiteral("Qté commandée"), tete, Qt::AlignHCenter),
                         c(QStringLiteral("Qté approuvée"), tete, Qt::AlignHCenter)});

        double quantites = 0;
        for (const StockApproLigne& l : appro_.lignes) {
            quantites += l.quantite;
            std::vector<Cellule> rangee = {c(pdfSafe(l.produit_nom), n, Qt::AlignLeft),
                                           c(pdfSafe(l.produit_unite), n, Qt::AlignHCenter),
                                           c(Formatters::quantite(l.quantite), n, Qt::AlignHCenter)};
            if (chiffre_) {
                // The line amount is computed here from quantity and unit price, for example 12 ×
                // 2.5 = 30, while the grand total below is the stored one.
                rangee.push_back(c(Formatters::nombre(l.prix_unitaire), n, Qt::AlignRight));
                rangee.push_back(c(Formatters::nombre(l.quantite * l.prix_unitaire), n, Qt::AlignRight));
            } else {
                // The approved quantity stays blank on the printed form, but the cell is still
                // needed to keep the row at four.
                rangee.push_back(c(QString(), n, Qt::AlignHCenter));
            }
            r.push_back(std::move(rangee));
        }

        const qsizetype nb = appro_.lignes.size();
        // Counts the order's lines, not the units ordered: one line of 24 gives "1 article", three
        // lines give "3 articles", and none gives "0 article".
        const QString libelle =
            QStringLiteral("TOTAUX  (%1 article%2)").arg(nb).arg(nb >= 2 ? QStringLiteral("s") : QString());
        // The summed quantity falls under the quantity column. The empty fourth cell lies under
        // the unit price or the approved quantity, depending on the form, and a fifth is added
        // only when there are prices.
        std::vector<Cellule> total = {totaux(libelle, Qt::AlignLeft), totaux(QString(), Qt::AlignHCenter),
                                      totaux(Formatters::quantite(quantites), Qt::AlignHCenter),
                                      totaux(QString(), Qt::AlignHCenter)};
        // The stored total, which the supplier is asked to deliver, even when the lines add
        // up to something else.
        if (chiffre_) total.push_back(totaux(Formatters::nombre(appro_.montant_total), Qt::AlignRight));
        r.push_back(std::move(total));
        return r;
    }

    // The 32 pt gap between the name and the rule is the room for the signature and stamp.
    Ptr signature(const QString& qui, const QString& nom) const
    {
        return colonne({texte(qui, style(t_.texte)), ecartV(4), texte(nom, style(t_.texte, true)), ecartV(32),
                        regle(16, 0.5), ecartV(4), texte(QStringLiteral("Signature et cachet"), style(t_.petit))});
    }

    Ptr signatures() const
    {
        const QString nom = fournisseurNom();
        // Both boxes stretch on either side of a 40 pt gap. An order without a supplier shows a
        // dash here, unlike the supplier block, which spells it out.
        return ligne({etendu(signature(QStringLiteral("Émis par"), pdfSafe(config_.nom))), ecartH(40),
                      etendu(signature(chiffre_ ? QStringLiteral("Reçu par le fournisseur")
                                                : QStringLiteral("Approuvé par le fournisseur"),
                                       nom.isEmpty() ? QStringLiteral("—") : nom))});
    }

    const StockAppro& appro_;
    const ConfigCave& config_;
    QImage logo_;
    // Must stay declared before t_: members are initialised in declaration order, and the
    // constructor passes chiffre_ to Tailles.
    bool chiffre_;
    Tailles t_;
};

} // namespace

QByteArray BonCommandePdf::generer(const StockAppro& appro, const ConfigCave& config)
{
    const Polices polices{loadPdfFont(QStringLiteral("arial")), loadPdfFont(QStringLiteral("arial"), true)};
    const QImage logo = config.logoSurPdf
                            ? DocumentsPdf::_chargerLogo(config.logoData, config.logoUrl, QStringLiteral("bon_commande_pdf"))
                            : QImage();
    const DocumentBonCommande document(appro, config, logo);
    // Only the exact text "A5" selects A5; any other value, even an empty one, gives A4. The
    // constructor above makes the same test for the type sizes, so the two must change together or
    // the text would be sized for the other page.
    const FormatPage format{config.formatFacture == QStringLiteral("A5") ? a5 : a4, QMarginsF(20, 20, 20, 20)};
    const QByteArray pdf = pdfPagine(document.construire(), format, polices, numero(appro.id));
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le bon de commande PDF n'a pas pu être créé"));
    return pdf;
}

// Pads the id with zeros to six digits: 42 gives BC-000042. A longer id is not cut, so 1234567
// gives BC-1234567. The page heading and the generator both call this, which keeps the number the
// same in both places.
QString BonCommandePdf::numero(int approId)
{
    return QStringLiteral("BC-") + QStringLiteral("%1").arg(approId, 6, 10, QLatin1Char('0'));
}
