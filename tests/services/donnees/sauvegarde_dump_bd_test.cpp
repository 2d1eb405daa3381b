/*
 * Runs SauvegardeService with the real dump tool, once against the test server and once against a
 * closed port. The fixture prepares the installation root and puts the password in the in-memory
 * vault before a service uses it. Success is judged by the file's contents and mode, failure by
 * the error text and an empty backup list.
 */
#include "support/base_test.h"
#include "support/outils_mysql_factices.h"

#include "services/base/credentials_support.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/installation.h"
#include "services/base/credentials_service.h"
#include "services/donnees/sauvegarde_service.h"

#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// The real dump tool against the test server: the program's database, over TLS checked
// against the server's authority, with the account's password from the vault.
class SauvegardeDumpBdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OutilsFactices::installerServeurLocal(racine.chemin());
        OutilsFactices::installerOutilsReels(racine.chemin());
        stockage.entrees[CredentialsService::cleUserPwd] = ServeurTest::actuel().motDePasseUtilisateur;
    }

    RacineTest racine;
    StockageMemoire stockage;
    SecoursMemoire secours;
    // Built from the two stores, so it must stay declared after them.
    CredentialsService coffre{stockage, secours};
};

TEST_F(SauvegardeDumpBdTest, DumpReelContientLesLignes)
{
    const ServeurTest& serveur = ServeurTest::actuel();
    // Accents and guillemets show that the text survives as UTF-8; the milliseconds tell this row
    // from those of earlier runs.
    const QString marque = QStringLiteral("Banque témoin « dump » ") + QString::number(QDateTime::currentMSecsSinceEpoch());
    serveur.connexionRoot()->execute(QStringLiteral("INSERT INTO banques (nom) VALUES (:nom)"), {{QStringLiteral("nom"), marque}});

    SauvegardeService service(coffre, SauvegardeService::Cible{serveur.base, serveur.port});
    const std::optional<QString> chemin = service.sauvegarderMaintenant();
    ASSERT_TRUE(chemin.has_value()) << service.derniereErreur().value_or(QString()).toStdString();
    QFile fichier(*chemin);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    const QString texte = QString::fromUtf8(fichier.readAll());
    EXPECT_TRUE(texte.contains(QStringLiteral("CREATE TABLE `banques`")));
    EXPECT_TRUE(texte.contains(marque));
    // The tool writes this line last, so a truncated dump fails here even if it holds the row.
    EXPECT_TRUE(texte.trimmed().section(QLatin1Char('\n'), -1).startsWith(QStringLiteral("-- Dump completed")));
    EXPECT_EQ(droitsUnix(*chemin), 0600);
}

// No server on the port: the tool's exit code, no file.
TEST_F(SauvegardeDumpBdTest, SansServeur)
{
    unsigned int portFerme = 0;
    {
        // The system picks a free port; leaving the block closes it, so the dump finds no listener
        // there.
        QTcpServer libre;
        ASSERT_TRUE(libre.listen(QHostAddress::LocalHost));
        portFerme = libre.serverPort();
    }
    SauvegardeService service(coffre, SauvegardeService::Cible{ServeurTest::actuel().base, portFerme});
    EXPECT_FALSE(service.sauvegarderAuto());
    ASSERT_TRUE(service.derniereErreur().has_value());
    EXPECT_TRUE(service.derniereErreur()->startsWith(QStringLiteral("Échec mysqldump (code ")))
        << service.derniereErreur()->toStdString();
    // Code 0 would also match the prefix checked above.
    EXPECT_NE(*service.derniereErreur(), QStringLiteral("Échec mysqldump (code 0)"));
    EXPECT_TRUE(service.listeSauvegardes().isEmpty());
}

} // namespace
