#pragma once

#include "support/base_test.h"

#include "services/base/credentials_support.h"

#include "core/utils/installation.h"
#include "services/base/credentials_service.h"
#include "services/base/auth_service.h"
#include "services/reseau_tablette/demande_acces_service.h"
#include "services/reseau_tablette/pairing_service.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

// The restricted account `tarmelon_pairing` as the tests use it: its password, that the test
// server's script left in its own installation settings, and the two services that connect
// with it, on the test program's own database rather than `tarmelon` (at another port, without
// the shop's authority, when one is given).

inline QString motDePasseJumelageServeur()
{
    const QSettings reglages(ServeurTest::actuel().racine + QStringLiteral("/config/installation.ini"),
                             QSettings::IniFormat);
    return reglages.value(PairingService::cleReglageJumelage).toString();
}

// Writes the server's setting into this test's own installation settings, as the README asks
// of a new PC.
inline void installerReglageJumelage()
{
    QDir().mkpath(Installation::dossierConfig());
    QSettings(AuthService::fichierReglagesInstallation(), QSettings::IniFormat)
        .setValue(PairingService::cleReglageJumelage, motDePasseJumelageServeur());
}

inline ParametresConnexion versBaseDeTest(ParametresConnexion p, quint16 autrePort)
{
    p.base = ServeurTest::actuel().base;
    if (autrePort) {
        p.port = autrePort;
        p.fichierAutorite.clear();
    }
    return p;
}

class PairingServiceTest : public PairingService {
public:
    explicit PairingServiceTest(DatabaseService& db, quint16 autrePort = 0) : PairingService(db), autrePort_(autrePort) {}

protected:
    ParametresConnexion parametresJumelage(const QString& hote) const override
    {
        return versBaseDeTest(PairingService::parametresJumelage(hote), autrePort_);
    }

private:
    quint16 autrePort_;
};

class DemandeAccesServiceTest : public DemandeAccesService {
public:
    using DemandeAccesService::DemandeAccesService;
    quint16 autrePort = 0;

protected:
    ParametresConnexion parametresJumelage(const QString& hote) const override
    {
        return versBaseDeTest(DemandeAccesService::parametresJumelage(hote), autrePort);
    }
};

// A connected data layer on the test database, the restricted account's setting installed,
// no request and no code left, this PC's password in a vault of memory and a manager holding
// code 907.
class CompteJumelageBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        racine = std::make_unique<RacineTest>();
        root = serveur().connexionRoot();
        root->execute(QStringLiteral("DELETE FROM pairing_codes"));
        root->execute(QStringLiteral("DELETE FROM demandes_acces"));
        ASSERT_FALSE(motDePasseJumelageServeur().isEmpty());
        installerReglageJumelage();
        db = std::make_unique<DatabaseServiceTest>();
        db->init(serveur().motDePasseUtilisateur);
        ASSERT_TRUE(db->connecte());
        stockage.entrees[CredentialsService::cleUserPwd] = serveur().motDePasseUtilisateur;
        gerant.userId = 1;
        gerant.role = QStringLiteral("gerant");
        gerant.permissions = {9, 907};
    }

    static const ServeurTest& serveur() { return ServeurTest::actuel(); }
    // A connection of the restricted account, as a station's or anyone's holding its password.
    static std::unique_ptr<ConnexionMariaDb> connexionJumelage()
    {
        ParametresConnexion p = serveur().parametres();
        p.utilisateur = PairingService::compteJumelage;
        p.motDePasse = motDePasseJumelageServeur();
        return ConnexionMariaDb::ouvrir(p);
    }

    std::unique_ptr<RacineTest> racine;
    std::unique_ptr<ConnexionMariaDb> root;
    std::unique_ptr<DatabaseServiceTest> db;
    StockageMemoire stockage;
    SecoursMemoire secours;
    CredentialsService credentials{stockage, secours};
    SessionAuth gerant;
};
