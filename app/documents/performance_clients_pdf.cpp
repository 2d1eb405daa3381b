/*
 * Turns a client ranking into a printable list and returns it as PDF bytes. The rows become cells
 * of one table, which is cut into blocks so that a page can end between two rows, and the blocks
 * follow the letterhead and the title line in the document's body. The closing line takes its sums
 * from a separate pass over the same rows, with the same total minus paid formula as the table's
 * column.
 */
#include "documents/performance_clients_pdf.h"

#include "core/utils/formatters.h"
#include "documents/liste_pdf.h"

using namespace MiseEnPage;
using namespace DocumentsPdf;

// Rows of 100 with 80 paid and 50 with 60 paid give a `reste` of 20 - 10 = 10. An empty list gives
// zeros. `solde` is summed too, though the PDF's closing line does not print it.
TotauxPerformances totaliserPerformances(const QList<PerformanceClient>& lignes)
{
    TotauxPerformances t;
    for (const PerformanceClient& l : lignes) {
        t.general += l.totalVentes;
        t.paye += l.totalPaye;
        t.reste += l.totalVentes - l.totalPaye;
        t.solde += l.solde;
    }
    return t;
}

QByteArray construirePerformanceClientsPdf(const ConfigCave& config, const Polices& polices, const FormatPage& format,
                                           bool a4, const QDate& du, const QDate& au,
                                           const QList<PerformanceClient>& lignes)
{
    const StylesCellule styles(a4 ? 9.5 : 8, false);
    const StyleTexte& base = styles.base;
    const StyleTexte& gras = styles.gras;
    const auto centre = StylesCellule::centre;
    const auto droite = StylesCellule::droite;
    // A copy of the bold style that shrinks to fit, so a long column title stays on one line.
    StyleTexte tete = gras;
    tete.ajuster = true;

    std::vector<std::vector<Cellule>> rangees;
    rangees.reserve(std::size_t(lignes.size()) + 1);
    // Nine cells, in the same order as the nine column widths given to `tableauEnBlocs` below; a
    // column added here needs its width there and its cell in each row.
    rangees.push_back({Cellule(QStringLiteral("Rang"), centre(tete)), Cellule(QStringLiteral("Client"), tete),
                       Cellule(QStringLiteral("Téléphone"), centre(tete)), Cellule(QStringLiteral("Ventes"), centre(tete)),
                       Cellule(QStringLiteral("Total achats"), droite(tete)), Cellule(QStringLiteral("Payé"), droite(tete)),
                       Cellule(QStringLiteral("Reste période"), droite(tete)),
                       Cellule(QStringLiteral("Solde actuel"), droite(tete)),
                       Cellule(QStringLiteral("Panier moyen"), droite(tete))});
    // The rows keep the list's order and print the `rang` they carry; nothing is sorted here. Name
    // and telephone are free text, so they go through `pdfSafe`.
    for (const PerformanceClient& l : lignes)
        rangees.push_back({Cellule(QString::number(l.rang), centre(base)), Cellule(pdfSafe(l.nom), gras),
                           Cellule(pdfSafe(l.telephone), centre(base)), Cellule(QString::number(l.nbVentes), centre(base)),
                           Cellule(Formatters::nombre(l.totalVentes), droite(gras)),
                           Cellule(Formatters::nombre(l.totalPaye), droite(base)),
                           Cellule(Formatters::nombre(l.totalVentes - l.totalPaye), droite(base)),
                           Cellule(Formatters::nombre(l.solde), droite(base)),
                           Cellule(Formatters::nombre(l.panierMoyen), droite(base))});
    StyleTableau style;
    style.fondEntete = QColor(0xBD, 0xD7, 0xC7);
    style.remplissage = QMarginsF(3, 3, 3, 3);
    style.retour = false;
    // The fixed columns take 479 in all on A4 and 394 on A5. The client column, the only weighted
    // one, gets the width that is left, so widening a fixed column narrows the names.
    const auto fixe = [a4](qreal surA4, qreal surA5) { return ColonneTableau{.fixe = a4 ? surA4 : surA5}; };
    TableauEnBlocs table = tableauEnBlocs({fixe(32, 26), {.poids = 1}, fixe(64, 52), fixe(48, 38), fixe(70, 58),
                                           fixe(70, 58), fixe(65, 54), fixe(65, 54), fixe(65, 54)},
                                          std::move(rangees), style);

    DocumentPagine doc;
    doc.numeroter = false;
    doc.corps.push_back(enteteListe(config, {.taille = a4 ? 18.0 : 14.0, .gras = true}, {.taille = a4 ? 11.0 : 9.0},
                                    3, 6, 1.5));
    doc.corps.push_back(ligneTitreListe(QStringLiteral("PERFORMANCE DES CLIENTS"),
                                        {.taille = a4 ? 11.0 : 9.0, .gras = true}, periodeListe(du, au, false),
                                        {.taille = a4 ? 10.0 : 8.0}));
    doc.corps.push_back(ecartV(8));
    // The head row (the first block) once, at the top of the table: no `tete`, so later pages
    // go on with the rows alone.
    for (Ptr& l : table.lignes) doc.corps.push_back(std::move(l));
    // Read from `lignes`, which is still whole: only the cells and the table's blocks were moved.
    const TotauxPerformances totaux = totaliserPerformances(lignes);
    const StyleTexte sommes{.taille = a4 ? 10.0 : 8.5, .gras = true};
    // The row count and the totals follow the table at once (not held at the page's foot).
    doc.corps.push_back(colonne(
        {ecartV(8),
         ligne({texte(QStringLiteral("%1 client(s)").arg(lignes.size()), {.taille = a4 ? 9.0 : 7.5}), espaceur(),
                texte(QStringLiteral("Total : %1").arg(Formatters::montantDocument(totaux.general)), sommes), ecartH(20),
                texte(QStringLiteral("Payé : %1").arg(Formatters::montantDocument(totaux.paye)), sommes), ecartH(20),
                texte(QStringLiteral("Reste : %1").arg(Formatters::montantDocument(totaux.reste)), sommes)},
               Alignement::Centre)}));
    return pdfFait(pdfPagine(doc, format, polices, QStringLiteral("Performance des clients")));
}
