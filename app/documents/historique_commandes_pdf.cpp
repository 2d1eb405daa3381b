/*
 * Builds the printed list of orders as PDF bytes from a list that is already loaded and filtered.
 * The orders are walked once, which fills the table rows and the running total together, then a
 * totals row closes the table. The shop header, the title block and the table rows are pushed in
 * that order into the body of one paged document, which is rendered at the end. The small
 * functions above the builder turn dates, filters and statuses into French text, and nothing is
 * kept between calls.
 */
#include "documents/historique_commandes_pdf.h"

#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "documents/bon_commande_pdf.h"
#include "documents/entete_page.h"

#include <QStringList>

using namespace MiseEnPage;

namespace {

StyleTexte centre(StyleTexte s) { return s.avecAlignement(Qt::AlignHCenter); }
StyleTexte droite(StyleTexte s) { return s.avecAlignement(Qt::AlignRight); }

// Only the three filter keys tested here add a third part; "tous" or an unknown key leaves just
// the two dates. These keys are not the statuses stored on an order, which libelleStatutCommande
// reads.
QString ligneFiltres(const ListeCommandesImprimee& liste)
{
    QStringList parts{QStringLiteral("Du ") + Formatters::date(liste.du), QStringLiteral("Au ") + Formatters::date(liste.au)};
    if (liste.statut == QStringLiteral("en_cours")) parts << QStringLiteral("En cours");
    else if (liste.statut == QStringLiteral("receptionne")) parts << QStringLiteral("Réceptionné");
    else if (liste.statut == QStringLiteral("annule")) parts << QStringLiteral("Annulé");
    return parts.join(QStringLiteral("  •  "));
}

// The order's day: "—" without a date text, the printing day when the text is not a date.
QString dateCommande(const StockAppro& appro, const QDate& jour)
{
    if (appro.date_commande.isEmpty()) return QStringLiteral("—");
    // Text such as "2024-02-30" parses to an invalid date, so the printing day takes its place.
    const QDate d = QDate::fromString(appro.date_commande, Qt::ISODate);
    return Formatters::date(d.isValid() ? d : jour);
}

} // namespace

QString compteCommandes(qsizetype nombre, bool plafondAtteint)
{
    // A capped load of 100 orders gives "100 commande(s) (100 dernières commandes)".
    QString t = QStringLiteral("%1 commande(s)").arg(nombre);
    if (plafondAtteint) t += QStringLiteral(" (%1 dernières commandes)").arg(plafondHistoriqueCommandes);
    return t;
}

// The comparison is exact, so an empty or differently cased status also falls through to
// "Commandé".
QString libelleStatutCommande(const QString& statut)
{
    if (statut == QStringLiteral("recu")) return QStringLiteral("Reçu");
    if (statut == QStringLiteral("partiel")) return QStringLiteral("Partiel");
    if (statut == QStringLiteral("annule")) return QStringLiteral("Annulé");
    return QStringLiteral("Commandé");
}

QByteArray construireHistoriqueCommandesPdf(const ConfigCave& config, const Polices& polices, const FormatPage& format,
                                            bool a4, const ListeCommandesImprimee& liste)
{
    // The title is set one point above tailleLigne and the filter line one point below: 12 and 10
    // on A4, 10 and 8 otherwise.
    const qreal tailleNom = a4 ? 18 : 14;
    const qreal tailleLigne = a4 ? 11 : 9;
    const qreal tailleCellule = a4 ? 10 : 8.5;
    const StyleTexte base{.taille = tailleCellule};
    const StyleTexte gras{.taille = tailleCellule, .gras = true};

    std::vector<std::vector<Cellule>> lignes;
    // Two more than the orders: the head row and the totals row.
    lignes.reserve(std::size_t(liste.commandes.size()) + 2);
    lignes.push_back({Cellule(QStringLiteral("N° BC"), centre(gras)), Cellule(QStringLiteral("Date"), centre(gras)),
                      Cellule(QStringLiteral("Fournisseur"), gras), Cellule(QStringLiteral("Art."), centre(gras)),
                      Cellule(QStringLiteral("Montant"), droite(gras)), Cellule(QStringLiteral("État"), centre(gras))});
    double total = 0;
    // The number and the day stay on one line in their narrow columns (shrunk when the face
    // is wider than the box).
    StyleTexte uneLigne = centre(base);
    uneLigne.ajuster = true;
    for (const StockAppro& a : liste.commandes) {
        total += a.montant_total;
        // The dash is chosen after pdfSafe, so a name that it reduces to nothing gets the dash
        // too.
        const QString fournisseur = pdfSafe(a.fournisseur_nom);
        lignes.push_back({Cellule(BonCommandePdf::numero(a.id), uneLigne), Cellule(dateCommande(a, liste.jour), uneLigne),
                          Cellule(fournisseur.isEmpty() ? QStringLiteral("—") : fournisseur, base),
                          Cellule(QString::number(a.lignes.size()), centre(base)),
                          Cellule(Formatters::nombre(a.montant_total), droite(base)),
                          Cellule(libelleStatutCommande(a.statut), centre(base))});
    }
    const QColor fondTotal(0xEE, 0xEE, 0xEE);
    // Makes a new blank cell per call, so the grey fill also covers the three columns without a
    // total and the row keeps its six cells.
    const auto totalVide = [&] { return Cellule(QString(), gras).avecFond(fondTotal); };
    lignes.push_back({Cellule(QStringLiteral("TOTAUX"), gras).avecFond(fondTotal), totalVide(),
                      Cellule(compteCommandes(liste.commandes.size(), liste.plafondAtteint), gras).avecFond(fondTotal),
                      totalVide(), Cellule(Formatters::nombre(total), droite(gras)).avecFond(fondTotal), totalVide()});
    StyleTableau style;
    style.bordure = 0.5;
    style.fondEntete = QColor(0xE0, 0xE0, 0xE0);
    style.remplissage = QMarginsF(4, 3, 4, 3);
    // One entry per column, in the order of the cells pushed above. The five fixed widths add up
    // to 300; the supplier column has a weight instead of a width.
    TableauEnBlocs table = tableauEnBlocs(
        {{.fixe = 55}, {.fixe = 60}, {.poids = 3}, {.fixe = 45}, {.fixe = 75}, {.fixe = 65}}, std::move(lignes), style);

    DocumentPagine doc;
    doc.numeroter = false;
    doc.corps.push_back(colonne({DocumentsPdf::entetePage(config, {.taille = tailleNom, .gras = true},
                                                          {.taille = tailleLigne}, 2, 3),
                                 ecartV(6), regle(1.5, 1.5), ecartV(6)}));
    doc.corps.push_back(colonne(
        {ligne({etendu(colonne({texte(QStringLiteral("HISTORIQUE DES COMMANDES"), {.taille = tailleLigne + 1, .gras = true}),
                                texte(ligneFiltres(liste), {.taille = tailleLigne - 1, .couleur = QColor(0x75, 0x75, 0x75)})})),
                texte(Formatters::date(liste.jour), {.taille = tailleLigne})},
               Alignement::Centre),
         ecartV(8)}));
    // The head row once, at the top of the table: the rows run on over the pages without it.
    for (Ptr& l : table.lignes) doc.corps.push_back(std::move(l));
    QByteArray pdf = pdfPagine(doc, format, polices, QStringLiteral("Historique des commandes"));
    // An empty result becomes an exception, so a caller that gets bytes back never has to test
    // them for emptiness.
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le document PDF n'a pas pu être créé"));
    return pdf;
}
