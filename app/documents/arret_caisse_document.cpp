/*
 * Lays out a till closing as a paginated PDF, in A4 or a smaller page. The closing's data goes
 * through a page builder that stacks blocks in reading order: heading, system summary, money in,
 * money out, net, physical count and notes, with a footer apart. Small helpers build the rows so
 * that labels, amounts and gaps line up alike. The finished document is then rendered with the
 * given fonts, and an empty result becomes an exception. A closing from the history is first
 * converted to the same data, so both entry points print the same page.
 */
#include "documents/arret_caisse_document.h"

#include "core/pdf/mise_en_page.h"
#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "core/utils/horloge.h"
#include "documents/entete_page.h"

#include <cmath>

// Amounts print as stored (Formatters::Centimes).
using enum Formatters::Centimes;

using namespace MiseEnPage;

namespace DocumentsPdf {

namespace {

const QColor vert(46, 125, 50);
const QColor rouge(211, 47, 47);
const QColor gris(117, 117, 117);
const QColor grisFonce(97, 97, 97);

// The page's rules are lines as thick as they say: their gaps are given around them.
Ptr trait(qreal epaisseur) { return regle(epaisseur, epaisseur); }

// Builds the page's content from one closing. It keeps references to the data and the
// configuration, so both must outlive it.
class PageArret {
public:
    // The font sizes are settled here once for the format; the other styles derive from them, such
    // as the main title at section size + 2: 13 on A4, 11 otherwise.
    PageArret(const ArretCaisseTicketData& d, const ConfigCave& cfg, bool a4)
        : d_(d), cfg_(cfg), titre_(a4 ? 18 : 14), entete_(a4 ? 11 : 9), base_(a4 ? 10 : 8.5),
          ligne_(a4 ? 10 : 8.5), section_(a4 ? 11 : 9)
    {
    }

    // Each element added to the body is a block of its own, in printing order. A section's title,
    // rows and closing rule are grouped in one column.
    DocumentPagine construire() const
    {
        DocumentPagine doc;
        std::vector<Ptr>& c = doc.corps;
        c.push_back(colonne({entetePage(cfg_, {.taille = titre_, .gras = true}, {.taille = entete_}, 2), ecartV(6),
                             trait(1.5), ecartV(4),
                             texte(QStringLiteral("ARRÊT DE CAISSE"),
                                   {.taille = section_ + 2, .gras = true, .alignement = Qt::AlignHCenter}),
                             ecartV(5), enTete(), ecartV(5), trait(0.8)}));

        c.push_back(colonne({titreSect(QStringLiteral("Résumé système"), true),
                             titreSect(QStringLiteral("1. Paiement")),
                             ligneMontant(QStringLiteral("Especes"), d_.netEspeces),
                             ligneMontant(QStringLiteral("Mobile"), d_.sysMobile),
                             ligneMontant(QStringLiteral("Carte"), d_.sysCarte), sep()}));
        // Sales and payments by all means are optional in the data and may print "n/d"; the other
        // rows always have an amount.
        c.push_back(colonne(
            {titreSect(QStringLiteral("2. Entrées")),
             ligneOuNd(QStringLiteral("Ventes (tous moyens)"), d_.ventesTousMoyens),
             ligneOuNd(QStringLiteral("Versements (tous moyens)"), d_.versementsTousMoyens),
             ligneMontant(QStringLiteral("Avoirs créés"), d_.avoirsCrees),
             ligneMontant(QStringLiteral("Versement compte"), d_.versCompteClient),
             ligneMontant(QStringLiteral("TOTAL ENTREE"), d_.totalEntree(), true), sep()}));
        // The three rows carry a minus sign as money going out, while their total is added up here
        // and printed without one, its label telling the direction.
        c.push_back(colonne(
            {titreSect(QStringLiteral("3. Sorties")),
             ligneMontant(QStringLiteral("Avoirs payés (esp.)"), d_.avoirsPayesEspeces, false, true),
             ligneMontant(QStringLiteral("Retours produits (esp.)"), d_.retoursProduitsEspeces, false, true),
             ligneMontant(QStringLiteral("Dépenses caisse"), d_.depensesCaisse, false, true),
             ligneMontant(QStringLiteral("TOTAL SORTIE"),
                          d_.avoirsPayesEspeces + d_.retoursProduitsEspeces + d_.depensesCaisse, true),
             sep()}));
        // The net is the figure held in the data, not recomputed from the totals printed above.
        c.push_back(ligneMontant(QStringLiteral("NET SYSTEME"), d_.netSystemeGlobal, true));
        // Each counted amount stands beside its gap, which also comes from the data as it is.
        c.push_back(colonne({trait(0.8), titreSect(QStringLiteral("Comptage physique")),
                             ligneComptage(QStringLiteral("Espèces comptées"), d_.cntEspeces, d_.ecartEspeces),
                             ligneComptage(QStringLiteral("Mobile compté"), d_.cntMobile, d_.ecartMobile),
                             ligneComptage(QStringLiteral("Carte comptée"), d_.cntCarte, d_.ecartCarte), ecartV(3),
                             ligneComptage(QStringLiteral("TOTAL (Esp+Mob+Carte)"), d_.cntTotal, d_.ecartGlobal)}));
        if (!d_.notes.isEmpty()) {
            // One block per paragraph, so that long notes go on over the next page; the title
            // stays with the first paragraph.
            const QStringList paragraphes = QString(d_.notes).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
            const StyleTexte sn{.taille = ligne_};
            c.push_back(colonne({trait(0.8), titreSect(QStringLiteral("Notes")), texte(paragraphes.first(), sn)}));
            for (qsizetype i = 1; i < paragraphes.size(); ++i) c.push_back(texte(paragraphes[i], sn));
        }
        // The footer gives the time the document is built, not that of the closing shown in the
        // heading.
        doc.pied = colonne({trait(0.5),
                            texte(QStringLiteral("Imprimé le ") + Formatters::dateHeure(Horloge::maintenant()),
                                  {.taille = base_ - 1, .couleur = gris, .alignement = Qt::AlignHCenter})});
        doc.styleNumero = {.taille = base_ - 1, .couleur = gris};
        return doc;
    }

private:
    // Date and agent, then the period.
    Ptr enTete() const
    {
        // The date takes its natural width and the agent fills the rest, aligned right; an unnamed
        // agent prints as "-".
        const StyleTexte s{.taille = base_};
        std::vector<Ptr> c = {
            ligne({texte(QStringLiteral("Date : ") + Formatters::dateHeure(d_.dateArret), s), ecartH(10),
                   etendu(texte(QStringLiteral("Agent : ") + (d_.agent.isEmpty() ? QStringLiteral("-") : d_.agent),
                                s.avecAlignement(Qt::AlignRight)))})};
        c.push_back(ecartV(2));
        c.push_back(texte(QStringLiteral("Période : ") + texteDebutPeriode(d_.periodeDebut) + QStringLiteral(" → ")
                              + Formatters::dateHeure(d_.periodeFin) + QStringLiteral("  (")
                              + QString::number(d_.nbTransactions) + QStringLiteral(" transaction(s))"),
                          {.taille = base_ - 0.5, .couleur = grisFonce}));
        return colonne(std::move(c));
    }

    // Titles are put in capitals here, so callers may write them in ordinary case.
    Ptr titreSect(const QString& titre, bool souligne = false) const
    {
        return marge(texte(titre.toUpper(), {.taille = section_, .gras = true, .souligne = souligne}),
                     QMarginsF(0, 8, 0, 4));
    }

    static Ptr sep() { return marge(trait(0.5), QMarginsF(0, 3, 0, 3)); }

    // The common row: the label stretches over the free width, which pushes the value to the right
    // edge, and both are aligned at their end when their sizes differ.
    Ptr lignePage(const QString& libelle, Ptr valeur, const StyleTexte& sl) const
    {
        return marge(ligne({etendu(texte(libelle, sl)), ecartH(6), std::move(valeur)}, Alignement::Fin),
                     QMarginsF(0, 2, 0, 2));
    }

    // An ordinary amount row, label and value in the same style; `negatif` marks money going out.
    Ptr ligneMontant(const QString& libelle, double montant, bool gras = false, bool negatif = false) const
    {
        const StyleTexte s{.taille = ligne_, .gras = gras};
        // The test is made at the centime, so that no minus stands before a zero: 0.004 becomes 0
        // and gets none, 0.005 becomes 0.01 and gets "- ".
        const QString signe = negatif && Montant(montant) > Montant() ? QStringLiteral("- ") : QString();
        return lignePage(libelle, texte(Formatters::avecDevise(signe + Formatters::nombre(montant, siPresents)), s), s);
    }

    // The amount, or "n/d" when the closing did not keep it.
    Ptr ligneOuNd(const QString& libelle, const std::optional<double>& montant) const
    {
        if (montant) return ligneMontant(libelle, *montant);
        return lignePage(libelle, texte(QStringLiteral("n/d"), {.taille = ligne_, .italique = true, .couleur = gris}),
                         {.taille = ligne_});
    }

    // A count row: the counted amount in bold, then the gap, one size smaller, with its sign and a
    // colour.
    Ptr ligneComptage(const QString& libelle, double compte, double ecart) const
    {
        // Colour and sign are both decided with the same centimes setting as the printed gap, so
        // that they follow the figure shown.
        const bool positif = Formatters::ecartPositif(ecart, siPresents);
        return lignePage(libelle,
                         ligne({texte(Formatters::montantDocument(compte), {.taille = ligne_, .gras = true}),
                                ecartH(10),
                                texte(Formatters::avecDevise(Formatters::signeEcart(ecart, siPresents)
                                                             + Formatters::nombre(ecart, siPresents)),
                                      {.taille = ligne_ - 1, .couleur = positif ? vert : rouge})},
                               Alignement::Fin),
                         {.taille = ligne_});
    }

    // References, not copies: the caller's objects are read when construire() runs.
    const ArretCaisseTicketData& d_;
    const ConfigCave& cfg_;
    qreal titre_, entete_, base_, ligne_, section_;
};

} // namespace

QByteArray buildArretCaissePagePdf(const ArretCaisseTicketData& data, const ConfigCave& config, const QFont& regular,
                                   const QFont& bold, bool a4)
{
    const PageArret page(data, config, a4);
    // Sizes are in points: 595.28 × 841.89 is A4 and 419.53 × 595.28 is A5, with margins of 28,
    // close to 1 cm.
    const FormatPage format{a4 ? QSizeF(595.28, 841.89) : QSizeF(419.53, 595.28), QMarginsF(28, 28, 28, 28)};
    const QByteArray pdf = pdfPagine(page.construire(), format, Polices{regular, bold},
                                     QStringLiteral("Arrêt de caisse ") + Formatters::dateHeure(data.dateArret));
    // An empty result means that rendering failed; throwing keeps callers from saving or printing
    // an empty file.
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le document PDF n'a pas pu être créé"));
    return pdf;
}

QByteArray buildArretCaissePdf(const ArretHistorique& h, const ConfigCave& config, const QFont& regular,
                               const QFont& bold, bool a4)
{
    // The converted data is a temporary that lives until this call returns, long enough for the
    // page builder that refers to it.
    return buildArretCaissePagePdf(arretCaisseTicketDataFromHistorique(h), config, regular, bold, a4);
}

} // namespace DocumentsPdf
