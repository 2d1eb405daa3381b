/*
 * Decides which page the dashboard shows, from the user's rights and the choices made so far.
 * `demarrer` sets the first group and tab, `naviguerVers` records each later choice, and `page`
 * works out from that state the screen's name, its frame and its key. The key carries the group's
 * reload counter, so raising the counter is what makes the same page count as a new one. Choosing
 * a group does not check rights; `page` does so each time it is asked.
 */
#include "screens/dashboard/navigation_dashboard.h"

#include "services/base/auth_service.h"

#include <utility>

namespace {

using Cadre = NavigationDashboard::Cadre;
using Page = NavigationDashboard::Page;

struct Ecran {
    const char* nom;
    Cadre cadre;
};

// Group 1, by tab.
const QHash<int, Ecran>& pagesVente()
{
    // A tab without an entry, such as 3, makes `page` answer with the under-construction page. The
    // numbers are the ones `premierTabVente` returns, so both tables must change together.
    static const QHash<int, Ecran> pages{
        {0, {"VenteScreen", Cadre::grandeCarte}},
        {1, {"RetourProduitScreen", Cadre::moyenneCarte}},
        {2, {"ClientsScreen", Cadre::zoneEntiere}},
        {7, {"DepensesCaisseScreen", Cadre::moyenneCarte}},
        {8, {"HistoriqueVenteScreen", Cadre::moyenneCarte}},
        {9, {"HistoriqueMouvementsScreen", Cadre::carteFixe}},
        {10, {"PerformanceClientsScreen", Cadre::carteFixe}},
        {12, {"AvoirsScreen", Cadre::carteFixe}},
        {13, {"ProduitsNonLivresScreen", Cadre::carteFixe}},
        {14, {"PosteVenteScreen", Cadre::grandeCarte}},
        {15, {"CaisseEncaissementScreen", Cadre::carteFixe}},
        {16, {"FileImpressionScreen", Cadre::carteFixe}},
    };
    return pages;
}

Page ecran(const char* nom, Cadre cadre, const QString& cle)
{
    return {Page::Genre::ecran, QString::fromLatin1(nom), cle, cadre, {}};
}

} // namespace

const QList<int>& NavigationDashboard::ordreGroupesDepart()
{
    static const QList<int> ordre{1, 11, 8, 10, 2, 12, 9};
    return ordre;
}

// The order decides, not the group number: a user with groups 2 and 8 starts on 8, which comes
// earlier in the list. Group 13 is not tried, so a user who has only that one gets 0.
int NavigationDashboard::navIndexParDefaut(const SessionAuth& session)
{
    for (int groupe : ordreGroupesDepart())
        if (session.hasAccess(groupe)) return groupe;
    return 0;
}

int NavigationDashboard::premierTabVente(const SessionAuth& session, bool modeVenteCaisse)
{
    // The first code held wins, so the order of the pairs is the priority. With codes 104 and 113,
    // the cash-desk mode opens tab 14, while the other table, which lacks 113, opens tab 1. Codes
    // 106 and 107 lead to the same tab.
    static const QList<std::pair<int, int>> avecMode{{1106, 15}, {113, 14}, {104, 1},  {110, 2},
                                                     {106, 7},   {107, 7},  {102, 8},  {108, 9},
                                                     {109, 10},  {103, 11}, {111, 12}, {112, 13}};
    static const QList<std::pair<int, int>> sansMode{{101, 0}, {104, 1},  {110, 2},  {106, 7},
                                                     {107, 7}, {102, 8},  {108, 9},  {109, 10},
                                                     {103, 11}, {111, 12}, {112, 13}};
    for (const auto& [code, onglet] : modeVenteCaisse ? avecMode : sansMode)
        if (session.hasSousAccess(code)) return onglet;
    // The same value as for code 101 in the second table, so a caller cannot tell "no code held"
    // from "first tab".
    return 0;
}

QString NavigationDashboard::titreGroupe(int groupe)
{
    switch (groupe) {
    case 1: return QStringLiteral("Gestion de Vente");
    case 2: return QStringLiteral("Gestion Fournisseur");
    case 11: return QStringLiteral("Caisse");
    case 8: return QStringLiteral("Statistiques & Rapports");
    case 9: return QStringLiteral("Paramètres");
    case 10: return QStringLiteral("Stock");
    case 12: return QStringLiteral("Données");
    case 13: return QStringLiteral("Aide & Contact");
    default: return {};
    }
}

// No navigation time is recorded here, so the first `naviguerVers` to the start group counts as a
// reload and takes its counter from 1 to 2.
void NavigationDashboard::demarrer(const SessionAuth& session, bool modeVenteCaisse)
{
    navIndex_ = navIndexParDefaut(session);
    rechargements_[navIndex_] = 1;
    if (navIndex_ == 1) onglets_[1] = premierTabVente(session, modeVenteCaisse);
}

void NavigationDashboard::naviguerVers(int groupe, int onglet, const QDateTime& maintenant)
{
    // This must be worked out before the time is overwritten below, or the gap would always be
    // zero; the write may also invalidate the iterator. The time belongs to the group, not the
    // tab, and every choice restarts it: after choices at 0, 50 and 100 seconds nothing reloads at
    // 150, but it would at 161. A gap of exactly 60 does not reload.
    const auto derniere = derniereNavigation_.constFind(groupe);
    const bool recharger = derniere == derniereNavigation_.cend()
                           || derniere->secsTo(maintenant) > secondesAvantRechargement;
    derniereNavigation_[groupe] = maintenant;
    navIndex_ = groupe;
    onglets_[groupe] = onglet;
    if (recharger) rechargements_[groupe] = rechargements_.value(groupe, 0) + 1;
}

NavigationDashboard::Page NavigationDashboard::page(const SessionAuth& session) const
{
    const int g = navIndex_;
    if (!session.hasAccess(g)) return {Page::Genre::restreint, {}, {}, Cadre::zoneEntiere, {}};
    const int t = onglet(g);
    const QString n = QString::number(rechargements(g));
    // Group 1, tab 8 and counter 2 give "nav_1_8_2". Changing tab changes the key even without a
    // reload, and going back to a tab before the counter moves gives its earlier key again.
    auto cle = [&](int onglet) { return QStringLiteral("nav_%1_%2_").arg(g).arg(onglet) + n; };
    switch (g) {
    case 1: {
        const auto e = pagesVente().constFind(t);
        if (e == pagesVente().cend())
            return {Page::Genre::enConstruction, {}, {}, Cadre::zoneEntiere, QStringLiteral("Gestion de Vente")};
        return ecran(e->nom, e->cadre, cle(t));
    }
    case 2:
        switch (t) {
        case 1: return ecran("CommandeFournisseurScreen", Cadre::grandeCarte, cle(1));
        case 2: return ecran("HistoriqueCommandesScreen", Cadre::grandeCarte, cle(2));
        case 3: return ecran("VersementsFournisseurScreen", Cadre::grandeCarte, cle(3));
        // Any other tab number falls back to this page, and the key is made with 0 rather than
        // `t`, so that all those numbers share one key.
        default: return ecran("CompteFournisseurScreen", Cadre::grandeCarte, cle(0));
        }
    // The keys of groups 8, 9, 10 and 12 leave the tab out: one screen serves the whole group, so
    // a change of tab alone keeps the key.
    case 8: return ecran("StatistiquesScreen", Cadre::zoneEntiere, QStringLiteral("nav_8_") + n);
    case 9: return ecran("ParametresScreen", Cadre::zoneEntiere, QStringLiteral("nav_9_") + n);
    case 10: return ecran("StockScreen", Cadre::zoneEntiere, QStringLiteral("nav_10_") + n);
    case 12: return ecran("DonneesScreen", Cadre::zoneEntiere, QStringLiteral("nav_12_") + n);
    case 11:
        if (t == 1) return ecran("VersementBancaireScreen", Cadre::carteFixe, cle(1));
        return ecran("CaisseArretsScreen", Cadre::carteEtroite, cle(0));
    case 13:
        if (t == 1) return ecran("ContactScreen", Cadre::grandeCarte, cle(1));
        if (t == 2) return ecran("AProposScreen", Cadre::grandeCarte, cle(2));
        return ecran("ManuelScreen", Cadre::grandeCarte, cle(0));
    // A group without a case gives a page of kind `vide`, with no screen and no key.
    default: return {};
    }
}
