#include "../../services/base/jetons_support.h"

#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/clients/fiche_client.h"
#include "screens/clients/versement_dialogue.h"
#include "screens/ecrans_support.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/vente/peripheriques_vente.h"
#include "services/clients/clients_service.h"
#include "support/attente.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

class TiroirCompteCommit final : public TiroirVente {
public:
    std::optional<QString> ouvrirTiroir() override
    {
        ++ouvertures;
        return std::nullopt;
    }
    std::atomic<int> ouvertures = 0;
};

class FicheCommitRetenuBd : public JetonsOperationBd {
protected:
    void SetUp() override
    {
        JetonsOperationBd::SetUp();
        services = std::make_unique<ServicesEcranTest>(*db);
    }
    void TearDown() override
    {
        fenetre.reset();
        attendreFinTaches();
        services.reset();
        if (clientId) sql("DELETE FROM versements_client WHERE client_id = :c", {{"c", clientId}});
        JetonsOperationBd::TearDown();
    }

    std::unique_ptr<ServicesEcranTest> services;
    std::unique_ptr<QWidget> fenetre;
    int clientId = 0;
};

// The repayment's COMMIT reaches the server and its connection is cut there: "outcome
// unknown", the input locked; "Réessayer" sends the same token, and the account holds one
// payment of 2 000 whatever became of the first COMMIT.
TEST_F(FicheCommitRetenuBd, CommitPerduPuisReessaiUnSeulVersement)
{
    const QString mdp = QStringLiteral("Fiche-Commit 7");
    sql("INSERT INTO utilisateurs (login, nom, mot_de_passe, role, actif, caisse_id) "
        "VALUES ('essai_vente_fiche_commit', 'Kaboré', :mdp, 'gerant', 1, :caisse)",
        {{"mdp", MotDePasse::hacher(mdp)}, {"caisse", caisseId}});
    ASSERT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_fiche_commit"), mdp).success);
    clientId = client(QStringLiteral("Commit retenu"), 5000);
    Client c;
    c.id = clientId;
    c.nom = QStringLiteral("ESSAI VENTE Commit retenu");
    c.solde = 5000;

    auto tiroir = std::make_shared<TiroirCompteCommit>();
    DependancesFiche dep;
    dep.tiroir = tiroir;
    DatabaseService* relayee = parProxy.get();
    dep.ecriture = [relayee](const SessionAuth& s, int id, const QString& mode, const QString& notes, double montant,
                             const QString& jeton) {
        return ClientsService(*relayee).saveVersement(s, id, mode, notes, montant, jeton);
    };
    int changements = 0;
    fenetre = std::make_unique<QWidget>();
    fenetre->resize(1000, 720);
    fenetre->show();
    auto* f = new FicheClient(services->services, c, [&] { ++changements; }, dep, fenetre.get());
    f->show();
    ATTENDRE(!f->chargement());
    f->nouveauVersement();
    DialogueVersement* d = nullptr;
    ATTENDRE((d = f->findChild<DialogueVersement*>()) && d->isVisible());
    d->findChild<QLineEdit*>("montantVersement")->setText(QStringLiteral("2000"));

    retenirLesCommits();
    d->findChild<QPushButton*>("validerVersement")->click();
    ASSERT_TRUE(attendreCommitRetenu()) << "le COMMIT n'est jamais arrivé au serveur";
    proxy->couper();
    QDialog* issue = nullptr;
    ATTENDRE_MS((issue = d->findChild<QDialog*>("dialogueIssueInconnue")) && issue->isVisible(), 15000);
    libererLesCommits();
    EXPECT_EQ(d->tentative().etat(), TentativeEcriture::Etat::IssueInconnue);
    EXPECT_FALSE(d->findChild<QLineEdit*>("montantVersement")->isEnabled());
    EXPECT_EQ(changements, 0);
    EXPECT_EQ(tiroir->ouvertures.load(), 0);

    issue->findChild<QPushButton*>("boutonReessayer")->click();
    ATTENDRE_EGAL_MS(changements, 1, 15000);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM versements_client WHERE client_id = :c", {{"c", clientId}}), 1);
    EXPECT_EQ(solde(clientId), 3000);
    ATTENDRE_EGAL(tiroir->ouvertures.load(), 1);
}

} // namespace
