#include "core/data/nav_group.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/couleurs_sombres.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/app_theme.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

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

// Lets the page's loads come back and its layouts settle.
void stabiliser()
{
    for (int i = 0; i < 3; ++i) {
        attendreFinTaches();
        QCoreApplication::processEvents();
        QTest::qWait(50);
    }
}

} // namespace

// Every page of the navigation in the dark theme, as a PNG each: no text, cell, chart label or
// button left in the light theme's primary, unreadable on the dark cards.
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

    QStringList fautes;
    int pages = 0;
    for (const NavGroup& groupe : buildNavGroups({QStringLiteral("super_admin"), {}, false})) {
        for (const NavSousItem& entree : groupe.items) {
            ecran->_naviguerVers(entree.groupIndex, entree.tabIndex);
            stabiliser();
            ASSERT_NE(ecran->pageCourante(), nullptr) << entree.label.toStdString();
            ++pages;
            capturer(ecran.get(), QStringLiteral("sombre_%1_%2").arg(entree.groupIndex).arg(entree.tabIndex));
            for (const QString& faute : couleurs_sombres::textesEnPrimaireClair(ecran.get()))
                fautes << entree.label + QStringLiteral(" : ") + faute;
        }
    }
    EXPECT_GE(pages, 30);
    EXPECT_EQ(fautes, QStringList());
    ecran.reset();
    attendreFinTaches();
}
