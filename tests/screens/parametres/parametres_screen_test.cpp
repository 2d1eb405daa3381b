/*
 * Drives the whole settings screen on top of a server and database that the tests change or stop:
 * tabs by access code, counts on the tabs, a failed load, the single-cashier switch and the
 * devices page. A test signs its user in before it opens the screen, because the codes passed to
 * `connecter` decide which tabs exist. The open screen is held in `ecran`. Loads and saves finish
 * later in the event loop, so the tests wait on the screen's busy flags before they check widgets,
 * the loaded copy or the stored rows.
 */
#include "screens/parametres/parametres_support.h"

#include "screens/parametres/onglets/impression_ticket_tab.h"
#include "support/attente.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

using EcranParametres = EcranParametresTest;

// Needs a screen that has a tab bar; with no access code `barreOnglets()` is null.
QStringList libelles(const ParametresScreen& e)
{
    QStringList l;
    for (int i = 0; i < e.barreOnglets()->count(); ++i) l << e.barreOnglets()->tabText(i);
    return l;
}

// `index` is a position in the visible bar. A tab without a label on its right gives an empty
// string, the same as a label with no text.
QString badge(const ParametresScreen& e, int index)
{
    auto* b = qobject_cast<QLabel*>(e.barreOnglets()->tabButton(index, QTabBar::RightSide));
    return b ? b->text() : QString();
}

TEST_F(EcranParametres, OngletsSelonLesCodesEtIndexInitial)
{
    connecter(QStringLiteral("caissier"), {901, 904});
    struct Cas {
        int onglet;
        QString attendu;
    };
    // The index counts in the full list of tabs, not in the visible ones: 7 opens "peripheriques"
    // although it is second of two here. 4 is a tab this user lacks, and like 9 and -1 it falls
    // back to "boutique".
    for (const Cas& c : {Cas{7, QStringLiteral("peripheriques")}, Cas{4, QStringLiteral("boutique")},
                         Cas{9, QStringLiteral("boutique")}, Cas{-1, QStringLiteral("boutique")}}) {
        ParametresScreen& e = ouvrir(c.onglet);
        EXPECT_EQ(libelles(e), (QStringList{QStringLiteral("Boutique"), QStringLiteral("Périphériques")}));
        EXPECT_EQ(e.cleCourante(), c.attendu) << c.onglet;
    }
    // The last case left the screen on "boutique", so this shows that an open screen changes tab
    // too.
    ecran->setOngletInitial(7);
    EXPECT_EQ(ecran->cleCourante(), QStringLiteral("peripheriques"));
    capturer(ecran.get(), QStringLiteral("parametres_deux_onglets"));
}

TEST_F(EcranParametres, SansCodeAccesRestreint)
{
    connecter(QStringLiteral("caissier"));
    ParametresScreen& e = ouvrir(0);
    EXPECT_EQ(e.barreOnglets(), nullptr);
    auto* restreint = e.findChild<QLabel*>(QStringLiteral("accesRestreint"));
    ASSERT_NE(restreint, nullptr);
    EXPECT_EQ(restreint->text(), QStringLiteral("Accès restreint"));
    capturer(&e, QStringLiteral("parametres_acces_restreint"));
}

TEST_F(EcranParametres, BadgesApresChargement)
{
    connecter(QStringLiteral("admin"));
    // Built by hand to look at the tabs before the event loop runs and the load can end.
    ecran = std::make_unique<ParametresScreen>(s.services, 5);
    ecran->resize(1200, 800);
    ecran->show();
    // While loading, no count.
    for (int i = 0; i < ecran->barreOnglets()->count(); ++i) EXPECT_TRUE(badge(*ecran, i).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ecran->chargement(); }, 10000));
    // The admin sees the full list, so positions in the bar match the full indexes used below.
    EXPECT_EQ(ecran->clesVisibles(), ParametresScreen::clesOnglets());
    EXPECT_EQ(badge(*ecran, 4), QString::number(ecran->utilisateurs().size()));
    EXPECT_EQ(badge(*ecran, 5), QString::number(ecran->caisses().size()));
    EXPECT_EQ(badge(*ecran, 6), QString::number(ecran->postes().size()));
    EXPECT_TRUE(badge(*ecran, 0).isEmpty());
    // An empty list still shows its count.
    sql("DELETE FROM postes_travail");
    // The counts come from the load, so the screen is opened again after the delete.
    ouvrir(6);
    EXPECT_EQ(badge(*ecran, 6), QStringLiteral("0"));
    capturer(ecran.get(), QStringLiteral("parametres_badges"));
}

TEST_F(EcranParametres, ServeurArreteRienNeSEnregistre)
{
    connecter(QStringLiteral("admin"));
    // Stopped before the screen exists, so that its very first read fails.
    serveurArrete();
    ecran = std::make_unique<ParametresScreen>(s.services, 5);
    ecran->resize(1200, 800);
    ecran->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ecran->chargement(); }, 20000));
    EXPECT_TRUE(ecran->erreurChargement());
    // Loading ends on failure too, but with no settings held and no page built, so there is
    // nothing from which a save could start.
    EXPECT_FALSE(ecran->config().has_value());
    EXPECT_EQ(ecran->page(QStringLiteral("caisse")), nullptr);
    capturer(ecran.get(), QStringLiteral("parametres_lecture_impossible"));
    // "Réessayer" reads again once the server is back.
    serveurRevenu();
    ecran->findChild<QPushButton*>(QStringLiteral("reessayer"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ecran->chargement(); }, 20000));
    EXPECT_FALSE(ecran->erreurChargement());
    EXPECT_TRUE(ecran->config().has_value());
}

TEST_F(EcranParametres, CaissierUniqueEcritEtRemetEnPlaceSurEchec)
{
    // Starts from a known 0, so the first click must write 1.
    sql("UPDATE boutiques SET caissier_unique_actif = 0 WHERE id = 1");
    connecter(QStringLiteral("admin"));
    ParametresScreen& e = ouvrir(5, 700);
    auto* interrupteur = e.findChild<QCheckBox*>(QStringLiteral("interrupteurCaissierUnique"));
    ASSERT_NE(interrupteur, nullptr);
    EXPECT_FALSE(interrupteur->isChecked());
    interrupteur->click();
    // While it saves, the switch gives way to the ring: no second change can start.
    EXPECT_TRUE(e.enregistrementCaissierUnique());
    EXPECT_FALSE(interrupteur->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e.enregistrementCaissierUnique(); }, 10000));
    EXPECT_EQ(valeur("SELECT caissier_unique_actif FROM boutiques WHERE id = 1"), QStringLiteral("1"));
    EXPECT_TRUE(e.findChild<QLabel*>(QStringLiteral("texteCaissierUnique"))->text().startsWith(QStringLiteral("Activé")));
    capturer(&e, QStringLiteral("parametres_caissier_unique_700"));

    // A failed write puts the switch and the copy back.
    serveurArrete();
    // This click asks for 1 to 0; once the write fails, both the switch and the loaded copy must
    // be back at 1.
    interrupteur->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e.enregistrementCaissierUnique(); }, 20000));
    serveurRevenu();
    EXPECT_TRUE(interrupteur->isChecked());
    EXPECT_TRUE(e.config()->caissierUniqueActif);
    EXPECT_TRUE(e.findChild<QLabel*>(QStringLiteral("erreurCaissierUnique"))->isVisible());
}

} // namespace

namespace {

// The devices page through the screen: its sub-tabs by their own codes, and the shop's texts
// it saves follow the settings row when another tab changes it.
TEST_F(EcranParametres, PeripheriquesSousOngletsEtTextesDeLaBoutique)
{
    // 904 opens the devices tab itself; 924 and 927 add its two sub-tabs.
    connecter(QStringLiteral("caissier"), {904, 924, 927});
    ParametresScreen& e = ouvrir(7);
    auto* onglet = dynamic_cast<ImpressionTicketTab*>(e.page(QStringLiteral("peripheriques")));
    ASSERT_NE(onglet, nullptr);
    ATTENDRE(!onglet->chargement());
    QStringList sousOnglets;
    for (int i = 0; i < onglet->barre()->count(); ++i) sousOnglets << onglet->barre()->tabText(i);
    EXPECT_EQ(sousOnglets, (QStringList{QStringLiteral("Tiroir de caisse"), QStringLiteral("Balance")}));
    capturer(&e, QStringLiteral("parametres_peripheriques"));

    // Written behind the screen's back, so its copy is out of date until `apresEcritureConfig` has
    // run and called back.
    sql("UPDATE boutiques SET nom = 'ESSAI PARAM Cave', devise = 'KMF' WHERE id = 1");
    bool lu = false;
    e.apresEcritureConfig(true, [&](bool) { lu = true; });
    ATTENDRE(lu);
    onglet->findChild<QPushButton*>(QStringLiteral("sauvegarderPeripheriques"))->click();
    ATTENDRE(!onglet->occupe(ImpressionTicketTab::Operation::sauvegarde));
    // Read back from what was saved, which shows that the page used the new name and currency
    // rather than those it opened with.
    const TicketPrinterConfig r = TicketPrinterConfig::charger();
    EXPECT_EQ(r.boutiqueNom, QStringLiteral("ESSAI PARAM Cave"));
    EXPECT_EQ(r.devise, QStringLiteral("KMF"));
}

} // namespace
