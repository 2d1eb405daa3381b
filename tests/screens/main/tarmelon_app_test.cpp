#include "main/tarmelon_app.h"
#include "screens/auth/forcer_changement_mdp_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"

#include "core/utils/preferences.h"

#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TarmelonAppBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
        db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
                                "VALUES ('Admin', 'Premier', 'essai_racine_admin', :mdp, 'admin', 1)"),
                 {{"mdp", AuthService::sentinelle()}});
        // As the program's window opens: 480 × 600, fixed.
        fenetre.setFixedSize(480, 600);
        fenetre.show();
    }
    void TearDown() override { nettoyer(); }
    void nettoyer() { db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_racine\\_%'")); }

    template <class Ecran>
    Ecran* ecran(TarmelonApp& vue)
    {
        return qobject_cast<Ecran*>(vue.ecranCourant());
    }

    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    QMainWindow fenetre;
};

// From the login to the forced change, the main screen, and back through the close button.
TEST_F(TarmelonAppBd, ParcoursDuPremierAdministrateur)
{
    auto* vue = new TarmelonApp(s.services, fenetre, false);
    fenetre.setCentralWidget(vue);
    QSignalSpy ecrans(vue, &TarmelonApp::ecranChange);
    ASSERT_NE(ecran<LoginScreen>(*vue), nullptr);
    EXPECT_FALSE(vue->modePrincipal());
    EXPECT_FALSE(vue->impressionDemarree());

    ASSERT_TRUE(s.auth.connecter("essai_racine_admin", AuthService::motDePasseAdminInitial()).success);
    QTRY_VERIFY(ecran<ForcerChangementMdpScreen>(*vue) != nullptr);
    QTRY_VERIFY(vue->impressionDemarree()); // printing follows the user, also here
    EXPECT_FALSE(vue->modePrincipal());
    EXPECT_EQ(fenetre.maximumSize(), QSize(480, 600));
    capturer(&fenetre, "racine_changement_force");

    ASSERT_TRUE(s.auth.forcerChangementMdp("Nouveau-42").success);
    QTRY_VERIFY(ecran<DashboardScreen>(*vue) != nullptr);
    QTRY_VERIFY(vue->modePrincipal());
    EXPECT_EQ(fenetre.minimumSize(), QSize(900, 600));
    EXPECT_TRUE(fenetre.isMaximized() || fenetre.width() >= 900);
    QTRY_VERIFY(!ecran<DashboardScreen>(*vue)->enChargement());
    capturer(&fenetre, "racine_ecran_principal");

    // The close button on the main screen logs out; the window stays.
    EXPECT_FALSE(fenetre.close());
    QTRY_VERIFY(ecran<LoginScreen>(*vue) != nullptr);
    QTRY_VERIFY(!vue->modePrincipal());
    EXPECT_FALSE(s.auth.userId());
    EXPECT_FALSE(vue->impressionDemarree());
    EXPECT_TRUE(fenetre.isVisible());
    EXPECT_EQ(fenetre.size(), QSize(480, 600));
    // A second close ends it.
    EXPECT_TRUE(fenetre.close());
}

TEST_F(TarmelonAppBd, ThemeBasculeSansChangerLeMode)
{
    auto* vue = new TarmelonApp(s.services, fenetre, false);
    fenetre.setCentralWidget(vue);
    vue->_toggleTheme();
    EXPECT_TRUE(Preferences::valeur("theme_mode").toBool());
    EXPECT_TRUE(AppTheme::courant().sombre);
    capturer(&fenetre, "racine_login_sombre");
    vue->_toggleTheme();
    EXPECT_FALSE(Preferences::valeur("theme_mode").toBool());
    EXPECT_FALSE(vue->modePrincipal());
    EXPECT_FALSE(vue->impressionDemarree());
}

// A logout that the preferences could not keep is said on the login screen.
TEST_F(TarmelonAppBd, DeconnexionNonEnregistreeSignalee)
{
    auto* vue = new TarmelonApp(s.services, fenetre, false);
    fenetre.setCentralWidget(vue);
    ASSERT_TRUE(s.auth.connecter("essai_racine_admin", AuthService::motDePasseAdminInitial()).success);
    ASSERT_TRUE(s.auth.forcerChangementMdp("Nouveau-42").success);
    QTRY_VERIFY(vue->modePrincipal());
    const QString fichier = Preferences::fichier();
    ASSERT_TRUE(QFile::remove(fichier));
    ASSERT_TRUE(QDir().mkpath(fichier)); // a folder in its place: nothing can be written
    fenetre.close();
    QTRY_VERIFY(ecran<LoginScreen>(*vue) != nullptr);
    QTRY_VERIFY(fenetre.findChild<SnackBar*>() != nullptr);
    EXPECT_TRUE(fenetre.findChild<SnackBar*>()->texte().startsWith(
        QStringLiteral("La déconnexion n'a pas pu être enregistrée sur ce poste")));
    capturer(&fenetre, "racine_deconnexion_non_enregistree");
    QDir(fichier).removeRecursively();
}

} // namespace
