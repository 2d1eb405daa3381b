/*
 * Checks the dashboard's navigation state, the point grid of a background pattern and the rules
 * for a new password by comparing returned values with tables of expected ones. In the navigation
 * tests, demarrer or naviguerVers sets the group, tab and reload counter, then page(session) turns
 * that state into a screen, a frame and a key. The key carries the group, sometimes the tab, and
 * the counter, so a changed key stands for a fresh page. Call order therefore matters within one
 * NavigationDashboard, and the table-driven tests build a new one per case to start from a clean
 * counter. The grid and password checks call static functions and need no instance.
 */
#include "screens/auth/forcer_changement_mdp_screen.h"
#include "screens/dashboard/navigation_dashboard.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/auth_service.h"

#include <gtest/gtest.h>

namespace {

using Genre = NavigationDashboard::Page::Genre;
using Cadre = NavigationDashboard::Cadre;

// Builds a session with a fixed user id, so that cases differ only by role and explicit permission
// codes. Without codes, access rests on the role alone.
SessionAuth session(const QString& role, const QList<int>& permissions = {})
{
    SessionAuth s;
    s.userId = 7;
    s.role = role;
    s.permissions = permissions;
    return s;
}

TEST(NavigationDashboard, PageDeDepartSelonLeRole)
{
    // `groupe` is the group before the fallback to the cash desk, while `cle` is the final key:
    // the comptable row holds 1 but expects nav_11_0_1.
    struct Cas {
        SessionAuth session;
        bool mode;
        int groupe;
        int onglet;
        QString cle;
    };
    const QList<Cas> cas{
        {session("admin"), false, 1, 0, "nav_1_0_1"},
        {session("admin"), true, 1, 15, "nav_1_15_1"},
        {session("caissier"), true, 1, 15, "nav_1_15_1"},
        {session("comptable"), false, 1, 0, "nav_11_0_1"}, // no group 1: the cash desk
        {session("vendeur"), false, 1, 0, "nav_1_0_1"},    // none of the codes: tab 0
        {session("vendeur"), true, 1, 14, "nav_1_14_1"},
        {session("gerant", {1, 103}), false, 1, 11, ""},   // 103: the page without screen
        {session("inconnu"), false, 0, 0, ""},             // no group: the empty page
        {session("autre", {13}), false, 0, 0, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.session.role->toStdString());
        NavigationDashboard nav;
        nav.demarrer(c.session, c.mode);
        // Replaces an expected group 1 by 11 when the session has no access to 1. The gerant row
        // keeps 1 because its permissions include that code.
        const int groupe = c.groupe == 1 && !c.session.hasAccess(1) ? 11 : c.groupe;
        EXPECT_EQ(nav.navIndex(), groupe);
        EXPECT_EQ(nav.rechargements(groupe), 1);
        if (groupe == 1) {
            EXPECT_EQ(nav.onglet(1), c.onglet);
        }
        const NavigationDashboard::Page page = nav.page(c.session);
        EXPECT_EQ(page.cle, c.cle);
        if (groupe == 0) {
            EXPECT_EQ(page.genre, Genre::vide);
        }
        // Only the gerant row expects tab 11, so this branch checks the title and kind that its
        // empty key cannot tell apart.
        if (c.onglet == 11) {
            EXPECT_EQ(page.genre, Genre::enConstruction);
            EXPECT_EQ(page.titre, QStringLiteral("Gestion de Vente"));
        }
    }
}

TEST(NavigationDashboard, RechargementApresSoixanteSecondes)
{
    const SessionAuth admin = session("admin");
    NavigationDashboard nav;
    nav.demarrer(admin, false);
    // The clock is passed in as an argument, so the delays below are exact and the test never
    // waits.
    const QDateTime t0(QDate(2026, 3, 2), QTime(9, 0, 0));
    // Right after the start, choosing the start page again gives a fresh page.
    nav.naviguerVers(1, 0, t0);
    EXPECT_EQ(nav.page(admin).cle, QStringLiteral("nav_1_0_2"));
    const QDateTime t1 = t0.addSecs(60).addMSecs(900); // 60 whole seconds: kept
    nav.naviguerVers(1, 0, t1);
    EXPECT_EQ(nav.page(admin).cle, QStringLiteral("nav_1_0_2"));
    nav.naviguerVers(1, 0, t1.addSecs(61)); // 61 after the last navigation
    EXPECT_EQ(nav.page(admin).cle, QStringLiteral("nav_1_0_3"));
    // Another entry of the group: a new key through the tab, same counter.
    nav.naviguerVers(1, 8, t0.addSecs(130));
    // This call comes 8.1 seconds after the preceding one (t0 + 121.9 s, then t0 + 130 s), so the
    // counter stays at 3.
    const NavigationDashboard::Page historique = nav.page(admin);
    EXPECT_EQ(historique.cle, QStringLiteral("nav_1_8_3"));
    EXPECT_EQ(historique.ecran, QStringLiteral("HistoriqueVenteScreen"));
    EXPECT_EQ(historique.cadre, Cadre::moyenneCarte);
    // Groups whose key holds no tab keep their screen within 60 seconds.
    nav.naviguerVers(10, 0, t0.addSecs(200));
    // Group 10 has its own counter, 1 on its first visit although group 1 stands at 3. Ten seconds
    // later the tab moves to 4 but the key does not change.
    nav.naviguerVers(10, 4, t0.addSecs(210));
    EXPECT_EQ(nav.page(admin).cle, QStringLiteral("nav_10_1"));
    EXPECT_EQ(nav.onglet(10), 4);
}

TEST(NavigationDashboard, PagesDesGroupes)
{
    const SessionAuth admin = session("super_admin");
    struct Cas {
        int groupe, onglet;
        QString ecran;
        Cadre cadre;
        QString prefixe;
    };
    // The prefix shows how each group treats its tab: group 2 opened on tab 7 still writes 0,
    // group 11 writes the real tab, and group 8 writes none.
    const QList<Cas> cas{
        {2, 7, "CompteFournisseurScreen", Cadre::grandeCarte, "nav_2_0_"},
        {11, 0, "CaisseArretsScreen", Cadre::carteEtroite, "nav_11_0_"},
        {11, 1, "VersementBancaireScreen", Cadre::carteFixe, "nav_11_1_"},
        {13, 9, "ManuelScreen", Cadre::grandeCarte, "nav_13_0_"},
        {8, 1, "StatistiquesScreen", Cadre::zoneEntiere, "nav_8_"},
        {1, 15, "CaisseEncaissementScreen", Cadre::carteFixe, "nav_1_15_"},
    };
    for (const Cas& c : cas) {
        NavigationDashboard nav;
        nav.naviguerVers(c.groupe, c.onglet, QDateTime::currentDateTime());
        const NavigationDashboard::Page page = nav.page(admin);
        EXPECT_EQ(page.ecran, c.ecran);
        EXPECT_EQ(page.cadre, c.cadre) << c.ecran.toStdString();
        EXPECT_EQ(page.cle, c.prefixe + QStringLiteral("1"));
    }
    NavigationDashboard nav;
    nav.naviguerVers(1, 4, QDateTime::currentDateTime());
    EXPECT_EQ(nav.page(admin).genre, Genre::enConstruction);
    nav.naviguerVers(9, 0, QDateTime::currentDateTime());
    // Access is decided when the page is asked for: naviguerVers takes no session and accepts
    // group 9, then page() answers restricted for this role.
    EXPECT_EQ(nav.page(session("caissier")).genre, Genre::restreint);
    EXPECT_EQ(NavigationDashboard::titreGroupe(8), QStringLiteral("Statistiques & Rapports"));
    EXPECT_EQ(NavigationDashboard::titreGroupe(5), QString());
}

TEST(FiligraneBackground, GrilleDuMotif)
{
    // With a step of 100 by 84, a width of 250 needs 3 columns and a height of 84 needs 1 row. The
    // grid runs two steps beyond on each side.
    const QList<FiligraneBackground::Point> points = FiligraneBackground::grille(QSizeF(250, 84));
    // 3 columns and 1 row: rows -2 to 3, columns -2 to 5.
    EXPECT_EQ(points.size(), 6 * 8);
    EXPECT_EQ(points.first().ligne, -2);
    EXPECT_EQ(points.first().colonne, -2);
    EXPECT_EQ(points.last().ligne, 3);
    EXPECT_EQ(points.last().colonne, 5);
    for (const FiligraneBackground::Point& p : points) {
        // Odd rows shift by half a step. They are listed one by one because -1 % 2 is -1 in C++,
        // so a test for 1 would miss row -1. For example, row -1, column 2 is centred at (250,
        // -84).
        const double decalage = (p.ligne == -1 || p.ligne == 1 || p.ligne == 3) ? 50.0 : 0.0;
        EXPECT_EQ(p.centre, QPointF(p.colonne * 100.0 + decalage, p.ligne * 84.0));
    }
}

TEST(ForcerChangementMdp, ReglesDesChamps)
{
    struct Cas {
        QString nouveau, confirmation, initial, erreurNouveau, erreurConfirmation;
    };
    // The two errors are independent. "Premier1" matches the initial value when case is ignored,
    // so it is too simple, yet its confirmation "premier1" is refused because that comparison
    // respects case.
    const QList<Cas> cas{
        {"", "", "vwqtz", "Champ requis", "Champ requis"},
        {"  abcde  ", "abcde", "vwqtz", "Minimum 6 caractères", ""},
        {"  abcdef  ", "abcdef", "vwqtz", "", ""},          // trimmed on both sides
        {"VWQTZ", "VWQTZ", "vwqtz", "Minimum 6 caractères", ""}, // length answers first
        {" Premier1 ", "premier1", "premier1", "Ce mot de passe est trop simple", "Les mots de passe ne correspondent pas"},
        {"abcdef", "abcdeg", "vwqtz", "", "Les mots de passe ne correspondent pas"},
    };
    for (const Cas& c : cas) {
        const auto v = ForcerChangementMdpScreen::valider(c.nouveau, c.confirmation, c.initial);
        EXPECT_EQ(v.nouveau, c.erreurNouveau) << c.nouveau.toStdString();
        EXPECT_EQ(v.confirmation, c.erreurConfirmation) << c.nouveau.toStdString();
    }
}

} // namespace
