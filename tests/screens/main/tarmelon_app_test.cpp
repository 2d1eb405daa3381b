/*
 * Drives the application's root widget in a window, with a test database behind it, through login,
 * forced password change, main screen, theme change and logout. Each test makes a TarmelonApp the
 * central widget of the fixture's window, then signs in through the authentication service or by
 * typed keys. Screens and modes follow through the event loop, so the tests wait for them before
 * checking. Closing the window on the main screen logs out instead of ending the program, and on
 * the server PC a backup comes first.
 */
#include "main/tarmelon_app.h"
#include "main/mode_fenetre.h"
#include "screens/auth/forcer_changement_mdp_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/vente_screen.h"

#include "core/utils/preferences.h"
#include "screens/shared/overlay_occupe.h"
#include "services/donnees/sauvegarde_service.h"
#include "support/outils_mysql_factices.h"
#include "services/peripheriques/ticket_printer_service.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QPointer>
#include <QVariantAnimation>

#include <gtest/gtest.h>
#include "support/attente.h"

namespace {

// The widget holding the keyboard, for the messages.
QString nomFocus()
{
    // No widget has the keyboard while the window is inactive, hence the null case. The class name
    // still identifies a widget without an object name.
    const QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className())
             : QStringLiteral("aucun");
}

// A macro and not a function, so that a failure leaves the calling test itself and the message
// quotes the expression waited for. The expression is evaluated again at each turn of the wait.
#define ATTENDRE_FOCUS(champ)                                                                                  \
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == (champ); }, 10000))                \
        << #champ << " n'a pas le clavier : " << nomFocus().toStdString()

// Gives each test a fresh administrator and a window of the login's size; the test creates the
// TarmelonApp itself, once its own rows and settings are in place.
class TarmelonAppBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        // Also removes the rows left by a run that stopped before its TearDown().
        nettoyer();
        // With the sentinel stored as password, the account signs in with motDePasseAdminInitial()
        // and is sent to the forced change.
        db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
                                "VALUES ('Admin', 'Premier', 'essai_racine_admin', :mdp, 'admin', 1)"),
                 {{"mdp", AuthService::sentinelle()}});
        // As the program's window opens: 480 × 600, fixed.
        fenetre.setFixedSize(480, 600);
        fenetre.show();
    }
    void TearDown() override
    {
        nettoyer();
        // The barcode test saves printer settings of its own; the defaults are written back and
        // the cache emptied so that the next test does not inherit them.
        TicketPrinterConfig{}.sauvegarder();
        TicketPrinterService::viderCache();
    }
    // Rows are found by prefix alone, so whatever a test inserts must be named in the same way.
    // The escaped underscores are literal: a bare one in LIKE matches any character. Users go
    // before the caisses that their caisse_id may name.
    void nettoyer()
    {
        db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_racine\\_%'"));
        db.query(QStringLiteral("DELETE FROM tarifs WHERE nom LIKE 'ESSAI RACINE %'"));
        db.query(QStringLiteral("DELETE FROM caisses WHERE nom LIKE 'ESSAI RACINE %'"));
    }

    // Null when another kind of screen is shown, so it serves both as a test and as access. Ask
    // again after a change of screen rather than keep the old pointer.
    template <class Ecran>
    Ecran* ecran(TarmelonApp& vue)
    {
        return qobject_cast<Ecran*>(vue.ecranCourant());
    }

    // The order counts: members are destroyed from the last to the first, so the window and the
    // TarmelonApp it owns go before the services and the database they use.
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

    // Signs in through the service and not the form: the view has to follow the change of user by
    // itself.
    ASSERT_TRUE(s.auth.connecter("essai_racine_admin", AuthService::motDePasseAdminInitial()).success);
    ATTENDRE_MS(ecran<ForcerChangementMdpScreen>(*vue) != nullptr, 10000);
    ATTENDRE_MS(vue->impressionDemarree(), 10000); // printing follows the user, also here
    // Signed in, but the window keeps the login's mode and fixed size until the password is
    // changed.
    EXPECT_FALSE(vue->modePrincipal());
    EXPECT_EQ(fenetre.maximumSize(), QSize(480, 600));
    capturer(&fenetre, "racine_changement_force");

    ASSERT_TRUE(s.auth.forcerChangementMdp("Nouveau-42").success);
    ATTENDRE_MS(ecran<DashboardScreen>(*vue) != nullptr, 10000);
    ATTENDRE_MS(vue->modePrincipal(), 10000);
    // 900 × 600 at least, within the screen's usable area with the frame (the offscreen
    // screen is 800 × 600).
    EXPECT_EQ(fenetre.minimumSize(),
              ModeFenetre::tailleMinimale(ModeFenetre::zoneEcran(), ModeFenetre::cadre(fenetre)));
    EXPECT_LE(fenetre.minimumSize().width(), 800);
    EXPECT_TRUE(fenetre.isMaximized() || fenetre.width() >= 900);
    ATTENDRE_MS(!ecran<DashboardScreen>(*vue)->enChargement(), 10000);
    capturer(&fenetre, "racine_ecran_principal");

    // The close button on the main screen logs out; the window stays.
    EXPECT_FALSE(fenetre.close());
    // The refused close has only started the logout; the screen, then the mode, are waited for
    // before the user, the printing and the size are checked.
    ATTENDRE_MS(ecran<LoginScreen>(*vue) != nullptr, 10000);
    ATTENDRE_MS(!vue->modePrincipal(), 10000);
    EXPECT_FALSE(s.auth.userId());
    EXPECT_FALSE(vue->impressionDemarree());
    EXPECT_TRUE(fenetre.isVisible());
    EXPECT_EQ(fenetre.size(), QSize(480, 600));
    // A second close ends it.
    EXPECT_TRUE(fenetre.close());
}

// Typed as a cashier does: the login, the forced change, then at once a scanned code. The
// main screen opens on the sale screen with the keyboard in its barcode field, so the code
// and its Enter land in the cart, not in the product search or the quick entry.
TEST_F(TarmelonAppBd, ApresLeChangementForceLeCodeBarreALeClavier)
{
    const auto caisse = db.query(QStringLiteral("INSERT INTO caisses (nom) VALUES ('ESSAI RACINE Caisse')")).lastInsertID;
    db.query(QStringLiteral("UPDATE utilisateurs SET caisse_id = :c WHERE login = 'essai_racine_admin'"),
             {{"c", QVariant::fromValue(caisse)}});
    db.query(QStringLiteral("INSERT INTO tarifs (nom, code_barre, stock_actuel, pv_standard) "
                            "VALUES ('ESSAI RACINE Castel', '6009990077', 10, 650)"));
    // Starts from the stored settings, so only the two barcode values change. The cache is emptied
    // after saving so that the next reading sees them.
    TicketPrinterConfig reglages = TicketPrinterConfig::charger();
    reglages.codebarreActif = true;
    reglages.codebarreMode = QStringLiteral("direct");
    reglages.sauvegarder();
    TicketPrinterService::viderCache();

    auto* vue = new TarmelonApp(s.services, fenetre, false);
    fenetre.setCentralWidget(vue);
    // Qt gives the keyboard only to a widget of the active window; without this wait the focus
    // checks below could not hold.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fenetre));
    auto* login = ecran<LoginScreen>(*vue);
    ASSERT_NE(login, nullptr);
    // The identifier list (when it holds users) offers the free field under "Autre".
    auto* liste = login->findChild<QComboBox*>("listeIdentifiant");
    if (liste->isVisible()) {
        const int autre = liste->findData(QStringLiteral("__autre__"));
        liste->setCurrentIndex(autre);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the test emits it.
        Q_EMIT liste->activated(autre);
    }
    auto* identifiant = login->findChild<QLineEdit*>("champIdentifiant");
    QTest::mouseClick(identifiant, Qt::LeftButton);
    ATTENDRE_FOCUS(identifiant);
    QTest::keyClicks(identifiant, "essai_racine_admin");
    QTest::keyClick(identifiant, Qt::Key_Return);
    // Enter in the identifier field must move to the password. From here the keys go to whichever
    // widget has the keyboard, as a real keyboard's would.
    ATTENDRE_FOCUS(login->findChild<QLineEdit*>("champMotDePasse"));
    QTest::keyClicks(QApplication::focusWidget(), AuthService::motDePasseAdminInitial());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    ATTENDRE_MS(ecran<ForcerChangementMdpScreen>(*vue) != nullptr, 10000);
    auto* force = ecran<ForcerChangementMdpScreen>(*vue);
    // No click here: the new screen must put the keyboard in its first field by itself, and Tab
    // must lead to the confirmation.
    ATTENDRE_FOCUS(force->findChild<QLineEdit*>("champNouveau"));
    QTest::keyClicks(QApplication::focusWidget(), "Essai-Caisse-2026");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ATTENDRE_FOCUS(force->findChild<QLineEdit*>("champConfirmation"));
    QTest::keyClicks(QApplication::focusWidget(), "Essai-Caisse-2026");
    QTest::mouseClick(force->findChild<QPushButton*>("boutonEnregistrer"), Qt::LeftButton);

    ATTENDRE_MS(vue->modePrincipal(), 10000);
    VenteScreen* vente = nullptr;
    // The sale screen may not exist yet, so it is looked up at each turn and kept in vente once
    // found. The null test comes first, then the end of its loading.
    ATTENDRE_MS((vente = fenetre.findChild<VenteScreen*>()) != nullptr && !vente->enChargement(), 10000);
    ATTENDRE_FOCUS(vente->champCodeBarre());

    // The same digits as the code_barre inserted above, ended by Enter as a scanner does. The
    // keyboard must still be in the field afterwards, ready for the next scan.
    QTest::keyClicks(QApplication::focusWidget(), "6009990077");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ATTENDRE_MS(vente->etat().panier().taille() == 1, 10000);
    EXPECT_EQ(vente->etat().panier().ligne(0).produit.nom, QStringLiteral("ESSAI RACINE Castel"));
    EXPECT_EQ(QApplication::focusWidget(), vente->champCodeBarre());
    capturer(&fenetre, "racine_vente_apres_changement_force");
}

TEST_F(TarmelonAppBd, ThemeBasculeSansChangerLeMode)
{
    auto* vue = new TarmelonApp(s.services, fenetre, false);
    fenetre.setCentralWidget(vue);
    const QPoint coin(4, 4); // the page's background
    // Taken before the change, as the reference for the same pixel during and after the fade.
    const QColor clair = fenetre.grab().toImage().pixelColor(coin);
    vue->_toggleTheme();
    EXPECT_TRUE(Preferences::valeur("theme_mode").toBool());
    EXPECT_TRUE(AppTheme::courant().sombre);

    // The window as it was fades out over 200 ms; at the end the dark theme alone shows.
    QVariantAnimation* fondu = vue->fonduTheme();
    ASSERT_NE(fondu, nullptr);
    EXPECT_EQ(fondu->duration(), 200);
    QWidget* voile = fenetre.findChild<QWidget*>("fonduTheme");
    ASSERT_NE(voile, nullptr);
    // The theme in force is already dark, but the veil still shows the old image, so the pixel has
    // not changed yet.
    EXPECT_EQ(fenetre.grab().toImage().pixelColor(coin), clair);
    QSignalSpy fin(fondu, &QAbstractAnimation::finished);
    ASSERT_TRUE(fin.wait(10000));
    // The animation and its veil may go a little after finished(), hence a wait and not a direct
    // check.
    ATTENDRE(vue->fonduTheme() == nullptr && fenetre.findChild<QWidget*>("fonduTheme") == nullptr);
    EXPECT_NE(fenetre.grab().toImage().pixelColor(coin), clair);
    capturer(&fenetre, "racine_login_sombre");

    // A change during the fade starts a new one over the window as it is.
    vue->_toggleTheme();
    // A QPointer becomes null if the first animation is deleted, so the comparison below never
    // uses a stale address. The veil of the first fade must be gone as soon as the second starts:
    // one is found, not two.
    QPointer<QVariantAnimation> premier = vue->fonduTheme();
    vue->_toggleTheme();
    ASSERT_NE(vue->fonduTheme(), nullptr);
    EXPECT_NE(vue->fonduTheme(), premier.data());
    EXPECT_EQ(fenetre.findChildren<QWidget*>("fonduTheme").size(), 1);
    ATTENDRE(vue->fonduTheme() == nullptr && fenetre.findChildren<QWidget*>("fonduTheme").isEmpty());
    // Three changes so far, dark, light, dark; the fourth below goes back to light, in the stored
    // preference too.
    EXPECT_TRUE(AppTheme::courant().sombre);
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
    ATTENDRE_MS(vue->modePrincipal(), 10000);
    const QString fichier = Preferences::fichier();
    // The file has to go first: a folder cannot be created where a file stands.
    ASSERT_TRUE(QFile::remove(fichier));
    ASSERT_TRUE(QDir().mkpath(fichier)); // a folder in its place: nothing can be written
    fenetre.close();
    // The logout goes through even though it could not be written; the message only reports it.
    ATTENDRE_MS(ecran<LoginScreen>(*vue) != nullptr, 10000);
    ATTENDRE_MS(fenetre.findChild<SnackBar*>() != nullptr, 10000);
    EXPECT_TRUE(fenetre.findChild<SnackBar*>()->texte().startsWith(
        QStringLiteral("La déconnexion n'a pas pu être enregistrée sur ce poste")));
    capturer(&fenetre, "racine_deconnexion_non_enregistree");
    // Otherwise the folder would still stand in the place of the preferences file when TearDown()
    // runs.
    QDir(fichier).removeRecursively();
}

// On the server PC the close button backs up first, behind the veil, then logs out; a second
// close meanwhile does nothing.
TEST_F(TarmelonAppBd, FermetureSauvegardeAvantDeDeconnecter)
{
    OutilsFactices::installerServeurLocal(racine.chemin());
    // The fake dump takes two seconds, which leaves time to see the veil and to close a second
    // time while it runs.
    OutilsFactices::installerDump(racine.chemin(), {.attenteSecondes = 2});
    s.coffre.setUserPwd(ServeurTest::actuel().motDePasseUtilisateur);
    auto* vue = new TarmelonApp(s.services, fenetre, false);
    fenetre.setCentralWidget(vue);
    ASSERT_TRUE(s.auth.connecter("essai_racine_admin", AuthService::motDePasseAdminInitial()).success);
    ASSERT_TRUE(s.auth.forcerChangementMdp("Nouveau-42").success);
    ATTENDRE_MS(vue->modePrincipal(), 10000);
    auto* tableau = ecran<DashboardScreen>(*vue);
    ASSERT_NE(tableau, nullptr);
    ATTENDRE_MS(!tableau->enChargement(), 10000);

    EXPECT_FALSE(fenetre.close());
    // Looked up without a wait: the veil must be there as soon as close() returns.
    auto* voile = tableau->findChild<OverlayOccupe*>(QStringLiteral("voileSauvegarde"));
    ASSERT_NE(voile, nullptr);
    EXPECT_TRUE(voile->isVisible());
    capturer(&fenetre, "racine_fermeture_sauvegarde");
    EXPECT_FALSE(fenetre.close());
    // Still signed in while the backup runs: the logout comes after it, which is why the wait
    // below is longer than the others.
    EXPECT_TRUE(s.auth.userId());
    ATTENDRE_MS(ecran<LoginScreen>(*vue) != nullptr, 20000);
    EXPECT_FALSE(s.auth.userId());
    EXPECT_TRUE(QFile::exists(SauvegardeService::dossier() + QLatin1Char('/') + SauvegardeService::nomAuto));
    // The fake tool keeps the arguments it was given. A single --result-file means a single dump,
    // although the window was closed twice.
    EXPECT_EQ(OutilsFactices::arguments(racine.chemin(), QStringLiteral("mariadb-dump"))
                  .filter(QRegularExpression(QStringLiteral("^--result-file=")))
                  .size(),
              1);
}

} // namespace
