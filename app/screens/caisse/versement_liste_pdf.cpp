/*
 * Lays out a list of bank deposits as a PDF. The deposits become rows of cells, tableauEnBlocs()
 * turns the rows into blocks, and the blocks are stacked under the header and the title in a
 * DocumentPagine that pdfPagine() renders. The total row is computed from the same list, so its
 * sum and count match the deposits given.
 */
#include "screens/caisse/versement_liste_pdf.h"

#include "core/utils/formatters.h"
#include "documents/liste_pdf.h"
#include "screens/shared/app_theme.h"

using namespace MiseEnPage;
using namespace DocumentsPdf;

// An empty list gives 0.
double totalVersements(const QList<VersementBancaire>& versements)
{
    double total = 0;
    for (const VersementBancaire& v : versements) total += v.montant;
    return total;
}

QByteArray construireListeVersementsPdf(const ConfigCave& config, const Polices& polices, const FormatPage& format,
                                        bool a4, const QDate& du, const QDate& au,
                                        const QList<VersementBancaire>& versements)
{
    const StylesCellule styles(a4 ? 9 : 8);
    // These are references into `styles`, which therefore has to live as long as cells are being
    // built.
    const StyleTexte& base = styles.base;
    const StyleTexte& gras = styles.gras;
    const auto droite = StylesCellule::droite;
    const auto centre = StylesCellule::centre;
    const auto ouTiret = [](const QString& t) { return t.isEmpty() ? QStringLiteral("-") : t; };

    // A fixed 72 for the date, then six weights that add up to 97: they count relative to each
    // other, not as percentages. A row needs seven cells in this order, the total row included.
    const std::vector<ColonneTableau> colonnes{{.fixe = 72}, {.poids = 20}, {.poids = 20}, {.poids = 12},
                                               {.poids = 15}, {.poids = 15}, {.poids = 15}};
    std::vector<std::vector<Cellule>> lignes;
    lignes.push_back({Cellule(QStringLiteral("Date"), gras), Cellule(QStringLiteral("Banque"), gras),
                      Cellule(QStringLiteral("Compte"), gras), Cellule(QStringLiteral("Mode"), centre(gras)),
                      Cellule(QStringLiteral("Montant"), droite(gras)), Cellule(QStringLiteral("Référence"), gras),
                      Cellule(QStringLiteral("Agent"), centre(gras))});
    // An absent agent becomes an empty text and then "-", as do an empty account and an empty
    // reference; the bank's name is printed as it is.
    for (const VersementBancaire& v : versements)
        lignes.push_back({Cellule(Formatters::date(v.date), base), Cellule(v.banqueNom, gras),
                          Cellule(ouTiret(v.compteNumero), base),
                          Cellule(VersementBancaireService::libelleMode(v.mode), centre(base)),
                          Cellule(Formatters::nombre(v.montant), droite(gras)), Cellule(ouTiret(v.reference), base),
                          Cellule(ouTiret(v.agentNom.value_or(QString())), centre(base))});
    StyleTableau style;
    style.fondEntete = AppTheme::imprime().fondEntete;
    style.remplissage = QMarginsF(4, 3, 4, 3);
    TableauEnBlocs table = tableauEnBlocs(colonnes, std::move(lignes), style);

    // The total row stands as a one-row table of its own, so that it takes its lighter
    // background; its top line falls on the bottom line of the last deposit.
    StyleTableau styleTotal = style;
    // Copying `style` keeps the padding and reusing `colonnes` keeps the widths, so the total
    // lines up under the amounts; only the background differs.
    styleTotal.fondEntete = AppTheme::imprime().fondTotal;
    TableauEnBlocs total = tableauEnBlocs(
        colonnes,
        {{Cellule(QStringLiteral("TOTAL"), gras), Cellule(QStringLiteral("%1 versement(s)").arg(versements.size()), gras),
          Cellule(QString(), gras), Cellule(QString(), gras),
          Cellule(Formatters::nombre(totalVersements(versements)), droite(gras)), Cellule(QString(), gras),
          Cellule(QString(), gras)}},
        styleTotal);

    DocumentPagine doc;
    doc.corps.push_back(enteteListe(config, {.taille = a4 ? 20.0 : 15.0, .gras = true}, {.taille = a4 ? 12.0 : 10.0},
                                    0, 5, 1.0));
    doc.corps.push_back(ligneTitreListe(QStringLiteral("VERSEMENTS BANCAIRES"), {.taille = a4 ? 13.0 : 11.0, .gras = true},
                                        periodeListe(du, au, true), {.taille = a4 ? 11.0 : 9.0}));
    doc.corps.push_back(ecartV(8));
    // The head row (the first block) stands on the first page only.
    for (Ptr& l : table.lignes) doc.corps.push_back(std::move(l));
    // The total table has a single row, which is its first and therefore stands in `tete`; it is
    // pushed last to close the list.
    doc.corps.push_back(std::move(total.tete));
    doc.styleNumero = {.taille = a4 ? 8.0 : 7.0};
    return pdfFait(pdfPagine(doc, format, polices, QStringLiteral("Versements Bancaires")));
}
