/*
 * Lays a list of expenses out as a paginated PDF and returns its bytes. The rows are first
 * gathered as cells, then turned into a table made of separate blocks, and those blocks are moved
 * one by one into the document's body behind the shop header and the title line. The sums come
 * from DepenseRegles, as they do on the screen, and close the body as a single column. The flag a4
 * picks between two sets of sizes, while the page format arrives on its own, so the caller must
 * pass two values that agree.
 */
#include "screens/vente/depense_liste_pdf.h"

#include "core/utils/formatters.h"
#include "documents/liste_pdf.h"
#include "screens/shared/app_theme.h"
#include "screens/vente/depense_regles.h"

using namespace MiseEnPage;
using namespace DocumentsPdf;

QByteArray construireDepensesPdf(const ConfigCave& config, const Polices& polices, const FormatPage& format, bool a4,
                                 const QDate& du, const QDate& au, const QList<Depense>& depenses)
{
    const StylesCellule styles(a4 ? 9.5 : 8);
    const StyleTexte& base = styles.base;
    const StyleTexte& gras = styles.gras;
    const auto centre = StylesCellule::centre;
    const auto droite = StylesCellule::droite;

    std::vector<std::vector<Cellule>> lignes;
    // One slot more than the expenses, for the head row pushed first: 12 expenses make 13 rows.
    lignes.reserve(std::size_t(depenses.size()) + 1);
    lignes.push_back({Cellule(QStringLiteral("Date"), centre(gras)), Cellule(QStringLiteral("Description"), gras),
                      Cellule(QStringLiteral("Bénéficiaire"), centre(gras)), Cellule(QStringLiteral("Type"), centre(gras)),
                      Cellule(QStringLiteral("Montant"), droite(gras))});
    for (const Depense& d : depenses)
        lignes.push_back({Cellule(Formatters::date(d.date), centre(base)), Cellule(d.description, base),
                          Cellule(d.beneficiaire, centre(base)), Cellule(DepenseRegles::libelleType(d.type), centre(base)),
                          Cellule(Formatters::nombre(d.montant), droite(gras))});
    StyleTableau style;
    style.bordure = 0.5;
    style.fondEntete = AppTheme::imprime().fondEntete;
    style.remplissage = QMarginsF(4, 3, 4, 3);
    // One entry per cell, in the order of the rows above. Date, type and amount have fixed widths,
    // 62 + 58 + 55 = 175 in A4 and 52 + 48 + 46 = 146 otherwise; description and beneficiary share
    // the rest 3 to 2.
    TableauEnBlocs table = tableauEnBlocs({{.fixe = a4 ? 62.0 : 52.0}, {.poids = 3}, {.poids = 2},
                                           {.fixe = a4 ? 58.0 : 48.0}, {.fixe = a4 ? 55.0 : 46.0}},
                                          std::move(lignes), style);

    DocumentPagine doc;
    doc.corps.push_back(enteteListe(config, {.taille = a4 ? 18.0 : 14.0, .gras = true}, {.taille = a4 ? 11.0 : 9.0},
                                    3, 6, 1.5));
    doc.corps.push_back(ligneTitreListe(QStringLiteral("DÉPENSES DE CAISSE"), {.taille = a4 ? 11.0 : 9.0, .gras = true},
                                        periodeListe(du, au, false), {.taille = a4 ? 10.0 : 8.0}));
    doc.corps.push_back(ecartV(8));
    // The head row (the first block) is printed once: no repeated head on later pages.
    for (Ptr& l : table.lignes) doc.corps.push_back(std::move(l));

    // Sums the very list that gave the rows, so the printed totals cover exactly the printed
    // expenses.
    const DepenseRegles::Totaux t = DepenseRegles::totaux(depenses);
    const StyleTexte total{.taille = a4 ? 10.0 : 8.5, .gras = true};
    const auto aDroite = [](Ptr element) { return ligne({espaceur(), std::move(element)}); };
    // The count and the totals follow the table (kept together).
    doc.corps.push_back(colonne(
        {ecartV(8),
         ligne({texte(QStringLiteral("%1 dépense(s)").arg(depenses.size()), {.taille = a4 ? 9.0 : 7.5}), espaceur(),
                texte(QStringLiteral("Dép. caisse : %1").arg(Formatters::montantDocument(t.caisse)), total)},
               Alignement::Centre),
         ecartV(3),
         aDroite(texte(QStringLiteral("Dép. comptables : %1").arg(Formatters::montantDocument(t.comptable)), total)),
         ecartV(3), aDroite(texte(QStringLiteral("Total : %1").arg(Formatters::montantDocument(t.total())), total))}));
    doc.styleNumero = {.taille = a4 ? 8.5 : 7.0};
    return pdfFait(pdfPagine(doc, format, polices, QStringLiteral("Dépenses de caisse")));
}
