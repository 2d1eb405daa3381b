#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/donnees/donnees_screen.h"
#include "screens/donnees/onglets/onglet_import.h"
#include "screens/donnees/onglets/onglet_sauvegarde.h"
#include "screens/ecrans_support.h"
#include "screens/shared/vues_partagees.h"
#include "support/attente.h"
#include "support/outils_mysql_factices.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The data screen over the test server: a user logged in with the role and codes asked, in
// an installation root of the test's own.
class EcranDonneesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
    }
    void TearDown() override
    {
        ecran.reset();
        attendreFinTaches(10000);
        nettoyer();
    }
    void nettoyer() { db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_donnees\\_%'")); }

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

    DonneesScreen& ouvrir(int onglet)
    {
        ecran = std::make_unique<DonneesScreen>(s.services, onglet);
        ecran->resize(1000, 760);
        ecran->show();
        return *ecran;
    }
    QStringList libelles() const
    {
        QStringList l;
        if (QTabBar* b = ecran->barreOnglets())
            for (int i = 0; i < b->count(); ++i) l << b->tabText(i);
        return l;
    }
    QString fichierSauvegarde(const QString& nom)
    {
        QDir().mkpath(SauvegardeService::dossier());
        QFile f(SauvegardeService::dossier() + QLatin1Char('/') + nom);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("-- Dump completed\n");
        return QFileInfo(f).absoluteFilePath();
    }

    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    std::unique_ptr<DonneesScreen> ecran;
};

TEST_F(EcranDonneesTest, OngletsSelonLesCodesEtIndex)
{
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
    EXPECT_EQ(onglet->findChild<QPushButton*>(QStringLiteral("supprimerSelection"))->text(), QStringLiteral("Supprimer (1)"));
    capturer(ecran.get(), QStringLiteral("donnees_sauvegarde_liste"));
}

} // namespace
