#include "core/data/nav_group.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/couleurs_sombres.h"
#include "screens/dashboard/balayage_pages.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/app_theme.h"

#include <QComboBox>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class NavigationSombreBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
    }
    void TearDown() override
    {
        AppTheme::appliquer(false);
        nettoyer();
    }
    void nettoyer() { db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login = 'essai_sombre'")); }

    RacineTest racine;
    DatabaseServiceTest db;
};

} // namespace

// Every page of the navigation in the dark theme, as a PNG each: no text, cell, chart label or
// button left in the light theme's primary, unreadable on the dark cards. In both themes, every
// text, cell, list head and field at 4.5:1 at least against what it is drawn on, as its pixels
// show it (3:1 for large text); the list of what was measured is printed and saved beside the
// pictures. Then the pages' pop-up lists, each opened in both themes: drawn on the theme's
// surface, their rows readable (a PNG of each page's first list in each theme).
TEST_F(NavigationSombreBd, AucunePageNEcritEnPrimaireClair)
{
    const QString motDePasse = QStringLiteral("Sombre-Nuit 42");
    db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
                            "VALUES ('Kone', 'Issa', 'essai_sombre', :mdp, 'super_admin', 1)"),
             {{"mdp", MotDePasse::hacher(motDePasse)}});
    ServicesEcranTest s(db);
    ASSERT_TRUE(s.auth.connecter(QStringLiteral("essai_sombre"), motDePasse).success);
    AppTheme::appliquer(true);
    auto ecran = std::make_unique<DashboardScreen>(s.services, [] {}, false);
    ecran->resize(1280, 800);
    QSignalSpy pret(ecran.get(), &DashboardScreen::pret);
    ecran->show();
    ASSERT_TRUE(pret.wait(5000));

    balayage::Balayage b(*ecran, balayage::aReprendre(), QStringLiteral("pages"));
    const QList<NavGroup> groupes = buildNavGroups({QStringLiteral("super_admin"), {}, false});
    b.parcourir(groupes, QStringLiteral("sombre"));
    AppTheme::appliquer(false);
    b.parcourir(groupes, QStringLiteral("clair"), false);
    couleurs_sombres::ecrireMesures(b.r.mesures, QStringLiteral("contraste_pages"));
    couleurs_sombres::ecrireMesures(b.r.connues, QStringLiteral("contraste_pages_a_reprendre"));
    EXPECT_GE(b.r.pages, 60); // every page, in both themes
    EXPECT_GE(b.r.mesures.size(), b.r.pages * 4); // the texts were measured, in both themes
    EXPECT_GE(b.r.listes, 20); // the sweep does open lists, in both themes
    EXPECT_GE(b.r.menus, 2); // and menus: the user's, in both themes
    EXPECT_EQ(b.r.fautes, QStringList());
    ecran.reset();
    attendreFinTaches();
}

// A pop-up list in each theme: drawn on the theme's surface, its rows readable, the chosen
// row too.
TEST(ListesDeroulantes, PopupDansLesDeuxThemes)
{
    for (bool sombre : {false, true}) {
        SCOPED_TRACE(sombre ? "sombre" : "clair");
        AppTheme::appliquer(sombre);
        QWidget fenetre;
        fenetre.resize(400, 300);
        auto* combo = new QComboBox(&fenetre);
        combo->addItems({QStringLiteral("Espèces"), QStringLiteral("Mobile Money"), QStringLiteral("Carte"),
                         QStringLiteral("Crédit")});
        combo->setCurrentIndex(1);
        combo->setGeometry(20, 20, 220, 36);
        fenetre.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
        combo->showPopup();
        QCoreApplication::processEvents();
        capturer(combo->view()->window(), QStringLiteral("liste_deroulante_%1").arg(sombre ? "sombre" : "clair"));
        combo->hidePopup();
        EXPECT_EQ(couleurs_sombres::popupPeuContraste(combo, AppTheme::courant().surface), QStringList());
    }
    AppTheme::appliquer(false);
}
