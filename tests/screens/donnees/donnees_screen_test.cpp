/*
 * Runs the data screen against the test server and checks which tabs a role and its codes open,
 * how the list of backup files is read, and how the data kept before a restore are offered back. A
 * test logs an account in with connecter, then builds the screen with ouvrir, since the tabs come
 * from the session. File lists arrive after the screen is shown, so the tests wait on
 * chargementsAppliques, a counter of loads applied, before reading a tab. The services, the
 * database and the screen are shared through the fixture, which wipes its accounts and databases
 * before and after each test.
 */
#include "core/sql/connexion_mariadb.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/donnees/donnees_screen.h"
#include "screens/donnees/onglets/onglet_import.h"
#include "screens/donnees/onglets/onglet_restauration.h"
#include "screens/donnees/onglets/onglet_sauvegarde.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"
#include "support/attente.h"
#include "support/compte_acteur.h"
#include "support/outils_mysql_factices.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The data screen over the test server: a user logged in with the role and codes asked, in
// an installation root of the test's own; the backup service's database is one of the test's
// own, made by the tests that need it and dropped after each.
class EcranDonneesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        // Cleaned before the test as well as after it, so that a run stopped midway leaves no
        // account or database in the way of the next.
        nettoyer();
    }
    void TearDown() override
    {
        // The order matters: the screen goes first so that it starts no more work, then the tasks
        // still running end, and only then are the accounts and databases they may be using
        // removed.
        ecran.reset();
        attendreFinTaches(10000);
        nettoyer();
    }
    void nettoyer()
    {
        // The doubled backslash reaches SQL as \_, a plain underscore; a bare _ in LIKE would
        // match any character.
        db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_donnees\\_%'"));
        // A database name cannot be a bound parameter, so it is written between backquotes. IF
        // EXISTS covers the tests that create neither database.
        for (const QString& base : {cible().base, s.sauvegarde.baseAvant()})
            ServeurTest::actuel().connexionRoot()->execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(base));
    }
    static SauvegardeService::Cible cible()
    {
        // Derived from the test server's base, so a base named "x" gives "x_donnees". Static
        // because the member s below needs it while the fixture is still being built.
        return {ServeurTest::actuel().base + QStringLiteral("_donnees"), ServeurTest::actuel().port};
    }

    // Creates an account whose login ends with the role, then logs it in through the real
    // authentication. The codes are stored as JSON text, {1201, 1203} becoming "[1201,1203]"; with
    // no codes the column is NULL and the role alone decides.
    void connecter(const QString& role, const QList<int>& permissions = {})
    {
        static const QString motDePasse = QStringLiteral("Donnees-Essai 3");
        QStringList codes;
        for (int c : permissions) codes << QString::number(c);
        const QString login = QStringLiteral("essai_donnees_") + role;
        db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
                                "VALUES ('ESSAI DONNEES', 'Awa', :login, :mdp, :role, 1, :permissions)"),
                 {{"login", login}, {"mdp", MotDePasse::hacher(motDePasse)}, {"role", role},
                  {"permissions", permissions.isEmpty() ? QVariant() : QVariant(QLatin1Char('[') + codes.join(',') + QLatin1Char(']'))}});
        ASSERT_TRUE(s.auth.connecter(login, motDePasse).success);
    }

    // Replaces any screen opened before, so the reference returned, and every pointer taken from
    // the old screen, holds only until the next call or TearDown.
    DonneesScreen& ouvrir(int onglet)
    {
        ecran = std::make_unique<DonneesScreen>(s.services, onglet);
        ecran->resize(1000, 760);
        ecran->show();
        return *ecran;
    }
    // Tab texts from left to right; an empty list when the screen has no tab bar, as under
    // restricted access.
    QStringList libelles() const
    {
        QStringList l;
        if (QTabBar* b = ecran->barreOnglets())
            for (int i = 0; i < b->count(); ++i) l << b->tabText(i);
        return l;
    }
    // Writes a tiny backup ending with the line mysqldump puts at the end of a complete dump. The
    // path returned is absolute, the form the selection is compared with.
    QString fichierSauvegarde(const QString& nom)
    {
        QDir().mkpath(SauvegardeService::dossier());
        QFile f(SauvegardeService::dossier() + QLatin1Char('/') + nom);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("-- Dump completed\n");
        return QFileInfo(f).absoluteFilePath();
    }

    // Members are destroyed in reverse order, so the screen goes before the services it uses,
    // these before the database, and the installation root last.
    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db, cible()};
    std::unique_ptr<DonneesScreen> ecran;
};

TEST_F(EcranDonneesTest, OngletsSelonLesCodesEtIndex)
{
    // 1201 opens the backup tab and 1203 the import one. Index 3 is the import and is granted; 1
    // is the restore, not granted, while 7 and -1 match no tab: these three fall back to the first
    // visible tab.
    connecter(QStringLiteral("gerant"), {1201, 1203});
    for (const auto& [index, cle] : {std::pair{3, "import"}, std::pair{1, "sauvegarde"}, std::pair{7, "sauvegarde"},
                                     std::pair{-1, "sauvegarde"}, std::pair{0, "sauvegarde"}}) {
        ouvrir(index);
        EXPECT_EQ(libelles(), (QStringList{QStringLiteral("Sauvegarde"), QStringLiteral("Import")}));
        EXPECT_EQ(ecran->cleCourante(), QString::fromLatin1(cle)) << index;
    }
    capturer(ecran.get(), QStringLiteral("donnees_onglets_sauvegarde_import"));
    // Another entry of the group: the kept page follows.
    ecran->setOngletInitial(3);
    EXPECT_EQ(ecran->cleCourante(), QStringLiteral("import"));
    EXPECT_NE(qobject_cast<OngletImport*>(ecran->page(QStringLiteral("import"))), nullptr);
    capturer(ecran.get(), QStringLiteral("donnees_onglet_import"));
}

TEST_F(EcranDonneesTest, AucunCodeAccesRestreint)
{
    // Valid account, but neither code opens a tab here: the screen must replace the bar with its
    // message, not show an empty bar.
    connecter(QStringLiteral("gerant"), {101, 901});
    ouvrir(0);
    EXPECT_EQ(ecran->barreOnglets(), nullptr);
    ASSERT_NE(ecran->findChild<QLabel*>(QStringLiteral("accesRestreint")), nullptr);
    EXPECT_EQ(ecran->findChild<QLabel*>(QStringLiteral("accesRestreint"))->text(), QStringLiteral("Accès restreint"));
    capturer(ecran.get(), QStringLiteral("donnees_acces_restreint"));
}

TEST_F(EcranDonneesTest, NettoyagePourLeCompteDeSupportSeul)
{
    connecter(QStringLiteral("admin"));
    // Index 5 is the cleaning tab, which an admin does not get, so the screen falls back to the
    // first one; the same index opens it for the super_admin below.
    ouvrir(5);
    EXPECT_EQ(libelles(), (QStringList{QStringLiteral("Sauvegarde"), QStringLiteral("Restauration"), QStringLiteral("Export"),
                                       QStringLiteral("Import"), QStringLiteral("KELVO SHOP")}));
    EXPECT_EQ(ecran->cleCourante(), QStringLiteral("sauvegarde"));
    capturer(ecran.get(), QStringLiteral("donnees_onglets_admin"));
    s.auth.deconnecter();

    connecter(QStringLiteral("super_admin"));
    ouvrir(5);
    EXPECT_EQ(libelles().size(), 6);
    EXPECT_EQ(libelles().last(), QStringLiteral("Nettoyage"));
    EXPECT_EQ(ecran->cleCourante(), QStringLiteral("nettoyage"));
    capturer(ecran.get(), QStringLiteral("donnees_onglets_support"));
}

TEST_F(EcranDonneesTest, ListeLueApresAffichageEtSelectionSuivieAuRafraichissement)
{
    OutilsFactices::installerServeurLocal(racine.chemin());
    const QString a = fichierSauvegarde(QStringLiteral("tarmelon_2026-12-14_0900.sql"));
    const QString b = fichierSauvegarde(QStringLiteral("tarmelon_2026-12-15_0900.sql"));
    // The automatic backup counts as a file like the others: three in the list at first, two once
    // one is deleted. It is never selected here.
    fichierSauvegarde(SauvegardeService::nomAuto);
    connecter(QStringLiteral("gerant"), {1201});
    ouvrir(0);
    ATTENDRE_EGAL(ecran->chargementsAppliques(), 1);
    OngletSauvegarde* onglet = ecran->ongletSauvegarde();
    ASSERT_NE(onglet, nullptr);
    EXPECT_EQ(onglet->fichiers().size(), 3);
    EXPECT_EQ(onglet->disponible(), std::optional<bool>(true));
    onglet->_toggleSelection(a);
    onglet->_toggleSelection(b);

    // Deleted outside the program: the refresh drops it from the list, the count and the selection.
    ASSERT_TRUE(QFile::remove(a));
    onglet->findChild<QToolButton*>(QStringLiteral("actualiser"))->click();
    ATTENDRE_EGAL(ecran->chargementsAppliques(), 2);
    EXPECT_EQ(onglet->fichiers().size(), 2);
    EXPECT_EQ(onglet->selection(), QStringList{b});
    EXPECT_EQ(onglet->findChild<QLabel*>(QStringLiteral("compteFichiers"))->text(), QStringLiteral("2 fichiers"));
    // The button counts the selection, not the list: one file still ticked out of two shown.
    EXPECT_EQ(onglet->findChild<QPushButton*>(QStringLiteral("supprimerSelection"))->text(), QStringLiteral("Supprimer (1)"));
    capturer(ecran.get(), QStringLiteral("donnees_sauvegarde_liste"));
}

// The data kept by the last restore: read with the files once the server keeps them, shown
// first in the restore tab's list even without a file; its button asks, then runs the way back
// through the service as a restore runs (busy, its message, the list read again). Here the
// service refuses the kept data (a table the shop does not have), so nothing changes.
TEST_F(EcranDonneesTest, DonneesDAvantLaRestaurationEtRetour)
{
    OutilsFactices::installerServeurLocal(racine.chemin());
    OutilsFactices::installerSocle(racine.chemin(), {QStringLiteral("utilisateurs")});
    s.stockage.ecrire(CredentialsService::cleRootPwd, ServeurTest::actuel().motDePasseRoot);
    connecter(QStringLiteral("admin"));
    const std::unique_ptr<ConnexionMariaDb> root = ServeurTest::actuel().connexionRoot();
    root->execute(QStringLiteral("CREATE DATABASE `%1`").arg(cible().base));
    // Needs the login made above, since the session's userId is read without a check, and the
    // database created just before.
    copierCompte(*root, cible().base, *s.auth.session().userId);

    ouvrir(1);
    ATTENDRE_EGAL(ecran->chargementsAppliques(), 1);
    OngletRestauration* onglet = ecran->ongletRestauration();
    ASSERT_NE(onglet, nullptr);
    auto* carte = onglet->findChild<QFrame*>(QStringLiteral("carteFichiersRestauration"));
    EXPECT_EQ(onglet->donneesAvant(), std::nullopt);
    EXPECT_EQ(onglet->findChild<QFrame*>(QStringLiteral("ligneDonneesAvant")), nullptr);
    // With neither a file nor kept data, the card that holds the list stays hidden.
    EXPECT_FALSE(carte->isVisible());

    const QString avant = s.sauvegarde.baseAvant();
    // The date of the restore travels in the database's comment; the label below shows this one as
    // 17/12/2026 à 10:00.
    root->execute(QStringLiteral("CREATE DATABASE `%1` COMMENT 'restauration 2026-12-17T10:00:00'").arg(avant));
    // A table with a name of its own, so that the refusal can be recognised by it further down.
    root->execute(QStringLiteral("CREATE TABLE `%1`.temoin (id INT PRIMARY KEY)").arg(avant));
    ecran->_rafraichirFichiers();
    ATTENDRE_EGAL(ecran->chargementsAppliques(), 2);
    EXPECT_EQ(onglet->donneesAvant(), std::optional<QDateTime>(QDateTime(QDate(2026, 12, 17), QTime(10, 0))));
    auto* ligne = onglet->findChild<QFrame*>(QStringLiteral("ligneDonneesAvant"));
    ASSERT_NE(ligne, nullptr);
    EXPECT_TRUE(carte->isVisible());
    EXPECT_EQ(ligne->findChild<QLabel*>(QStringLiteral("libelleDonneesAvant"))->text(),
              QStringLiteral("Données d'avant la restauration du 17/12/2026 à 10:00"));
    auto* revenir = ligne->findChild<QToolButton*>(QStringLiteral("restaurer"));
    ASSERT_TRUE(revenir->isEnabled());
    capturer(ecran.get(), QStringLiteral("donnees_restauration_donnees_avant"));

    // Looked up afresh on each call, taking only a visible box, so one already answered but still
    // a child of the screen is passed over.
    const auto confirmation = [this]() -> QMessageBox* {
        for (QMessageBox* b : ecran->findChildren<QMessageBox*>())
            if (b->isVisible()) return b;
        return nullptr;
    };
    // Clicks the button with this exact text and fails the test if there is none. A confirmation
    // must be open, as the box is used without a null check.
    const auto repondre = [&](const QString& texte) {
        for (QAbstractButton* b : confirmation()->buttons())
            if (b->text() == texte) return b->click();
        FAIL() << "pas de bouton " << texte.toStdString();
    };
    revenir->click();
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(confirmation()->windowTitle(), QStringLiteral("Revenir aux données d'avant ?"));
    EXPECT_TRUE(confirmation()->text().contains(QStringLiteral("d'avant la restauration du 17/12/2026 à 10:00")))
        << confirmation()->text().toStdString();
    capturer(confirmation(), QStringLiteral("donnees_restauration_revenir_confirmer"));
    repondre(QStringLiteral("Annuler"));
    QCoreApplication::processEvents();
    // Cancelling starts nothing: no operation, and the list is not read again, so the counter
    // stays at 2.
    EXPECT_FALSE(onglet->operationEnCours());
    EXPECT_EQ(ecran->chargementsAppliques(), 2);

    revenir->click();
    repondre(QStringLiteral("Oui, revenir"));
    // Checked straight after the click, before the test runs the event loop again, so the busy
    // state is seen before the end can be waited for.
    EXPECT_TRUE(onglet->operationEnCours());
    EXPECT_FALSE(revenir->isEnabled());
    EXPECT_FALSE(onglet->boutonPrincipal()->isEnabled());
    ATTENDRE_MS(!onglet->operationEnCours(), 20000);
    SnackBar* barre = nullptr;
    for (SnackBar* b : ecran->findChildren<SnackBar*>())
        if (b->isVisible()) barre = b;
    ASSERT_NE(barre, nullptr);
    // The placeholder makes a missing service error fail as a readable difference instead of
    // reading an empty optional.
    EXPECT_EQ(barre->texte(), s.sauvegarde.derniereErreur().value_or(QStringLiteral("<aucun>")));
    // The refusal names what the kept data hold: the way back, not a restore, was asked.
    EXPECT_TRUE(barre->texte().contains(QStringLiteral("temoin"))) << barre->texte().toStdString();
    ATTENDRE_EGAL(ecran->chargementsAppliques(), 3);
    // Searched again rather than reused, because reading the list again may have rebuilt its rows.
    ligne = onglet->findChild<QFrame*>(QStringLiteral("ligneDonneesAvant"));
    ASSERT_NE(ligne, nullptr);
    EXPECT_TRUE(ligne->findChild<QToolButton*>(QStringLiteral("restaurer"))->isEnabled());
    EXPECT_EQ(onglet->donneesAvant(), std::optional<QDateTime>(QDateTime(QDate(2026, 12, 17), QTime(10, 0))));
}

} // namespace
