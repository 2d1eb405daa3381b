/*
 * Lays out a list of closings as a paginated PDF: shop heading, title with the period, then a
 * table ending in a totals row. Rows and totals apply the same formulas to the same list, so the
 * printed columns add up to the last row. The table is cut into separate rows that join the
 * document's body one by one, and pagination comes last.
 */
#include "screens/caisse/historique_arrets_pdf.h"

#include "core/utils/formatters.h"
#include "documents/liste_pdf.h"
#include "screens/shared/app_theme.h"

using namespace MiseEnPage;
using namespace DocumentsPdf;

namespace {
// Initialised with the program's static objects, so AppTheme::imprime() must not depend on a
// running QApplication.
const QColor couleurEntete = AppTheme::imprime().fondEntete;
const QColor couleurTotaux = AppTheme::imprime().fondTotalPale;
} // namespace

// Sums only the closings received, so at the limit the totals cover the listed ones and not the
// whole period.
TotauxArrets totaliserArrets(const QList<ArretHistorique>& arrets)
{
    TotauxArrets t;
    for (const ArretHistorique& a : arrets) {
        t.netSysteme += a.netSystemeGlobal();
        // The counted amount joins the three means of payment: 100 in cash, 50 mobile and 25 by
        // card give 175.
        t.compte += a.cntEspeces + a.cntMobile + a.cntCarte;
        // Differences are added with their sign, so they offset each other: +500 and -200 give
        // 300.
        t.ecart += a.ecartGlobal();
        // The three columns by means of payment add up the `sys_` amounts, not the `cnt` ones
        // summed in `compte`.
        t.especes += a.sys_especes;
        t.mobile += a.sys_mobile;
        t.carte += a.sys_carte;
    }
    return t;
}

QByteArray construireHistoriqueArretsPdf(const ConfigCave& config, const Polices& polices, const FormatPage& format,
                                         bool a4, const QDate& du, const QDate& au,
                                         const QList<ArretHistorique>& arrets, bool limiteAtteinte)
{
    // `a4` drives only the sizes of text here; the paper itself comes from `format`, so the caller
    // must keep the two in agreement.
    const StylesCellule styles(a4 ? 9 : 8);
    const StyleTexte& base = styles.base;
    const StyleTexte& gras = styles.gras;
    const auto droite = StylesCellule::droite;
    const auto centre = StylesCellule::centre;
    // Shared by the rows and the totals row, so a difference gets its sign and colour by the same
    // rule in both.
    const auto ecart = [&](double e) {
        StyleTexte s = droite(gras);
        s.couleur = Formatters::ecartPositif(e) ? AppTheme::imprime().ecartPositif : AppTheme::imprime().ecartNegatif;
        return Cellule(Formatters::signeEcart(e) + Formatters::nombre(e), s);
    };

    std::vector<std::vector<Cellule>> lignes;
    // The head row must be pushed first, and its nine cells set the order that each later row and
    // the column widths follow.
    lignes.push_back({Cellule(QStringLiteral("Date\narret"), gras), Cellule(QStringLiteral("Net\nSysteme"), droite(gras)),
                      Cellule(QStringLiteral("Mt\nCaisse"), droite(gras)), Cellule(QStringLiteral("Ecart"), droite(gras)),
                      Cellule(QStringLiteral("Especes"), droite(gras)), Cellule(QStringLiteral("Mobile"), droite(gras)),
                      Cellule(QStringLiteral("Carte"), droite(gras)), Cellule(QStringLiteral("Agent"), centre(gras)),
                      Cellule(QStringLiteral("Caisse"), centre(gras))});
    for (const ArretHistorique& a : arrets) {
        // An absent name and an empty one both print "-"; the optional is dereferenced only once
        // it is known to hold text.
        const QString agent = a.agent_nom.value_or(QString()).isEmpty() ? QStringLiteral("-") : *a.agent_nom;
        const QString caisse = a.caisse_nom.value_or(QString()).isEmpty() ? QStringLiteral("-") : *a.caisse_nom;
        lignes.push_back({Cellule(Formatters::dateHeure(a.created_at), base),
                          Cellule(Formatters::nombre(a.netSystemeGlobal()), droite(gras)),
                          Cellule(Formatters::nombre(a.cntEspeces + a.cntMobile + a.cntCarte), droite(base)),
                          ecart(a.ecartGlobal()), Cellule(Formatters::nombre(a.sys_especes), droite(base)),
                          Cellule(Formatters::nombre(a.sys_mobile), droite(base)),
                          Cellule(Formatters::nombre(a.sys_carte), droite(base)), Cellule(agent, centre(base)),
                          Cellule(caisse, centre(base))});
    }
    const TotauxArrets t = totaliserArrets(arrets);
    // At the limit the label carries the number of rows, for example "TOTAUX (100 derniers
    // arrêts)". The two empty cells at the end keep the row at nine columns.
    std::vector<Cellule> totaux{Cellule(limiteAtteinte ? QStringLiteral("TOTAUX (%1 derniers arrêts)").arg(arrets.size())
                                             : QStringLiteral("TOTAUX"),
                              gras),
                      Cellule(Formatters::nombre(t.netSysteme), droite(gras)),
                      Cellule(Formatters::nombre(t.compte), droite(gras)), ecart(t.ecart),
                      Cellule(Formatters::nombre(t.especes), droite(gras)),
                      Cellule(Formatters::nombre(t.mobile), droite(gras)),
                      Cellule(Formatters::nombre(t.carte), droite(gras)), Cellule(QString(), base),
                      Cellule(QString(), base)};
    // The totals row stands on a grey lighter than the head row's.
    for (Cellule& c : totaux)
        c = c.avecFond(couleurTotaux);
    lignes.push_back(std::move(totaux));

    StyleTableau style;
    style.fondEntete = couleurEntete;
    style.remplissage = QMarginsF(4, 4, 4, 4);
    // One entry per column, in the order of the head row. The date column is fixed; the weights of
    // the other eight add up to 140, so the agent's 30 stands for about 21 % of the remaining
    // width.
    TableauEnBlocs table = tableauEnBlocs({{.fixe = 80}, {.poids = 16}, {.poids = 16}, {.poids = 11},
                                           {.poids = 16}, {.poids = 14}, {.poids = 14}, {.poids = 30},
                                           {.poids = 23}},
                                          std::move(lignes), style);

    const qreal baseT = a4 ? 12 : 10;
    DocumentPagine doc;
    doc.corps.push_back(enteteListe(config, {.taille = a4 ? 20.0 : 15.0, .gras = true}, {.taille = baseT}, 0, 5, 1.5));
    doc.corps.push_back(ligneTitreListe(QStringLiteral("HISTORIQUE ARRÊTS DE CAISSE"),
                                        {.taille = a4 ? 13.0 : 11.0, .gras = true}, periodeListe(du, au, true),
                                        {.taille = a4 ? 11.0 : 9.0}));
    // Repeated above the table, so that a reader knows the list is cut short before reaching the
    // totals.
    if (limiteAtteinte)
        doc.corps.push_back(texte(QStringLiteral("%1 derniers arrêts").arg(arrets.size()),
                                  {.taille = a4 ? 11.0 : 9.0, .italique = true}));
    doc.corps.push_back(ecartV(8));
    // The head row (the first of the table's rows) stands on the first page only.
    for (Ptr& l : table.lignes)
        doc.corps.push_back(std::move(l));
    doc.styleNumero = {.taille = a4 ? 8.0 : 7.0};
    return pdfFait(pdfPagine(doc, format, polices, QStringLiteral("Historique Caisse")));
}
