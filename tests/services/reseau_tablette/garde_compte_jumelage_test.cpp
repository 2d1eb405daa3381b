// The restricted account's server-wide bounds and the server PC's watch over its password.
// They change the account itself, which every program's pairing tests use: these tests run
// alone (test_bd_exclusif).
#include "support/attente.h"
#include "support/base_test.h"
#include "support/compte_jumelage_test.h"

#include "services/base/credentials_support.h"

#include "services/base/credentials_service.h"
#include "services/reseau_tablette/demande_acces_service.h"
#include "services/reseau_tablette/garde_compte_jumelage.h"
#include "services/reseau_tablette/pairing_service.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class CompteJumelageServeur : public CompteJumelageBd {
protected:
    void SetUp() override
    {
        CompteJumelageBd::SetUp();
        if (HasFatalFailure()) return;
        // The connections of earlier tests may still be ending on the server.
        QElapsedTimer chrono;
        chrono.start();
        while (connexionsDuCompte() > 0 && chrono.elapsed() < 60'000) QThread::msleep(20);
        ASSERT_EQ(connexionsDuCompte(), 0);
    }

    // Whatever a test did to it, the account leaves with the server's password.
    void TearDown() override
    {
        root->execute(QStringLiteral("ALTER USER '%1'@'%' IDENTIFIED BY '%2'")
                          .arg(PairingService::compteJumelage, motDePasseJumelageServeur()));
    }

    int connexionsDuCompte()
    {
        return root
            ->execute(QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE USER = :u"),
                      {{QStringLiteral("u"), PairingService::compteJumelage}})
            .rows.first()
            .texte(QStringLiteral("n"))
            .toInt();
    }

    ParametresConnexion parametresJumelage(int delaiRequete = 10) const
    {
        ParametresConnexion p = serveur().parametres();
        p.utilisateur = PairingService::compteJumelage;
        p.motDePasse = motDePasseJumelageServeur();
        p.delaiRequeteSecondes = delaiRequete;
        return p;
    }

    QString limiteDuCompte(const char* colonne)
    {
        return root
            ->execute(QStringLiteral("SELECT %1 AS v FROM mysql.user WHERE User = :u").arg(QLatin1String(colonne)),
                      {{QStringLiteral("u"), PairingService::compteJumelage}})
            .rows.first()
            .texte(QStringLiteral("v"));
    }
};

// The account holds a few connections at most, and the stations keep theirs when it holds
// them all; a statement of its own ends after a few seconds, on the server.
TEST_F(CompteJumelageServeur, ConnexionsEtDureeBornees)
{
    const int limite = limiteDuCompte("max_user_connections").toInt();
    ASSERT_GT(limite, 0);
    EXPECT_LE(limite, 10);
    std::vector<std::unique_ptr<ConnexionMariaDb>> ouvertes;
    for (int i = 0; i < limite; ++i) ouvertes.push_back(ConnexionMariaDb::ouvrir(parametresJumelage()));
    try {
        ConnexionMariaDb::ouvrir(parametresJumelage());
        ADD_FAILURE() << "connexion au-delà de " << limite;
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.code(), 1226u) << e.message().toStdString(); // ER_USER_LIMIT_REACHED
    }
    EXPECT_NO_THROW(ConnexionMariaDb::ouvrir(serveur().parametres())->close());

    const double duree = limiteDuCompte("max_statement_time").toDouble();
    EXPECT_GT(duree, 0.0);
    EXPECT_LE(duree, 10.0);
    ouvertes.clear();
    // The client waits far longer than the server lets the statement run.
    const std::unique_ptr<ConnexionMariaDb> c = ConnexionMariaDb::ouvrir(parametresJumelage(120));
    try {
        c->execute(QStringLiteral("SELECT SLEEP(60)"));
        ADD_FAILURE() << "instruction de 60 s menée à son terme";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.code(), 1969u) << e.message().toStdString(); // max_statement_time exceeded
    }
}

// The account changes its own password: new PCs are told so, then the server PC's check puts
// the setting's password back (as root, without touching the account's bounds) and codes and
// requests go through again. Without the root password the check can only report.
TEST_F(CompteJumelageServeur, MotDePasseChangeParLeCompteRetabli)
{
    const QString limite = limiteDuCompte("max_user_connections");
    ConnexionMariaDb::ouvrir(parametresJumelage())->execute(QStringLiteral("SET PASSWORD = PASSWORD('Change1Par2Le3Compte')"));

    PairingServiceTest pairing(*db);
    const QString code = pairing.genererCode(gerant, credentials);
    EXPECT_EQ(pairing.recupererMotDePasse(QStringLiteral("127.0.0.1"), code).message, PairingService::messageCompteChange);
    DemandeAccesServiceTest demandeur;
    DemandeEnCours demande = DemandeAccesService::preparer(QStringLiteral("127.0.0.1"), QStringLiteral("Caisse 3")).result();
    EXPECT_EQ(demandeur.verifier(demande).motif, PairingService::messageCompteChange);

    GardeCompteJumelage garde(credentials, serveur().port);
    EXPECT_EQ(garde.verifier(), GardeCompteJumelage::Issue::echec); // no root password in this vault
    stockage.entrees[CredentialsService::cleRootPwd] = serveur().motDePasseRoot;
    EXPECT_EQ(garde.verifier(), GardeCompteJumelage::Issue::retabli);
    EXPECT_EQ(garde.verifier(), GardeCompteJumelage::Issue::ouvert);
    EXPECT_EQ(limiteDuCompte("max_user_connections"), limite);
    EXPECT_EQ(limiteDuCompte("ssl_type"), QStringLiteral("ANY"));

    const PairingResult rachat = pairing.recupererMotDePasse(QStringLiteral("127.0.0.1"), code);
    EXPECT_TRUE(rachat.success) << rachat.message.toStdString();
    EXPECT_EQ(rachat.motDePasse, serveur().motDePasseUtilisateur);
    EXPECT_EQ(demandeur.verifier(demande).etat, EtatDemande::enAttente);

    // At start, the first check runs at once, off the calling thread.
    ConnexionMariaDb::ouvrir(parametresJumelage())->execute(QStringLiteral("SET PASSWORD = PASSWORD('Encore1Change2')"));
    GardeCompteJumelage demarree(credentials, serveur().port);
    demarree.init();
    const auto ouvre = [this] {
        try {
            ConnexionMariaDb::ouvrir(parametresJumelage())->close();
            return true;
        } catch (const ErreurBd&) {
            return false;
        }
    };
    ATTENDRE_MS(ouvre(), 30'000);
}

} // namespace
