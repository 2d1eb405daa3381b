#include "support/base_test.h"

#include "core/utils/installation.h"
#include "core/secrets/coffre_windows.h"
#include "services/base/credentials_service.h"
#include "core/secrets/stockage_secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The first start after installation: the installer's file goes into the vault, is
// deleted, and the vault's password opens the database; later starts find it again, even
// when only the back-up copy is left.
TEST(CredentialsBd, PremierDemarrageImporteEtConnecte)
{
    RacineTest racine;
    const ServeurTest& serveur = ServeurTest::actuel();
    QDir().mkpath(Installation::dossierConfig());
    {
        QFile f(Installation::fichierIdentifiantsInstallation());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("root_pwd"), serveur.motDePasseRoot},
                                          {QStringLiteral("user_pwd"), serveur.motDePasseUtilisateur}})
                    .toJson());
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    StockageFichierSecrets stockage;
    CredentialsService(stockage, CopieSecours::coffreWindows()).init();
    EXPECT_FALSE(QFileInfo::exists(Installation::fichierIdentifiantsInstallation()));

    const std::optional<QString> motDePasse = CredentialsService(stockage, CopieSecours::coffreWindows()).userPwd();
    ASSERT_TRUE(motDePasse.has_value());
    DatabaseServiceTest db;
    db.init(*motDePasse);
    EXPECT_TRUE(db.connecte());
    EXPECT_EQ(CredentialsService(stockage, CopieSecours::coffreWindows()).rootPwd(), serveur.motDePasseRoot);

    // Only the back-up copy left: the next start still connects and the store is whole again.
    ASSERT_TRUE(QFile::remove(stockage.dossier().fichier(CredentialsService::cleUserPwd)));
    DatabaseServiceTest suivant;
    suivant.init(CredentialsService(stockage, CopieSecours::coffreWindows()).userPwd().value_or(QString()));
    EXPECT_TRUE(suivant.connecte());
    EXPECT_EQ(stockage.lire(CredentialsService::cleUserPwd), serveur.motDePasseUtilisateur);
}

} // namespace
