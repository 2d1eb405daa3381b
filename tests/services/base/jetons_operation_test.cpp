#include "services/base/jetons_support.h"

#include "services/vente/caisse_encaissement_service.h"
#include "services/base/jeton_operation.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"

#include <QElapsedTimer>

#include <cmath>
#include <limits>
#include <thread>

namespace {

TEST_F(JetonsOperationBd, VenteAuCommitSansReponseRejoueeUneSeuleFois)
{
    const int alpha = produit("Alpha", 5);
    const int cli = client("Awa", 0);
    VenteService ventes(*parProxy);
    VenteService::DonneesVente v;
    v.caisseId = caisseId;
    v.clientId = cli;
    v.modeEcran = QStringLiteral("credit");
    v.lignes = {ligne(alpha, 2, 500)};
    v.jeton = JetonOperation::nouveau();

    const std::optional<ErreurBd> erreur = couperPendantLeCommit([&] { return ventes.saveVente(v); });
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    EXPECT_EQ(erreur->message(), ErreurBd::messageIssueInconnue());

    // The server went on with the COMMIT: the sale is recorded.
    ASSERT_TRUE(attendre([&] { return compter("folios") == 1; }));
    const int id = int(nombre("SELECT id FROM folios"));
    // Since then the till went into its closing and the stock ran out.
    verrouillerLaCaisse();
    sql("UPDATE tarifs SET stock_actuel = 0 WHERE id = :id", {{"id", alpha}});

    // The retry with the same token gets the recorded folio and writes nothing.
    EXPECT_EQ(ventes.saveVente(v), id);
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(compter("folio_lignes"), 1);
    EXPECT_EQ(compter("mouvements_stock"), 1);
    EXPECT_EQ(compter("jetons_operation"), 1);
    EXPECT_DOUBLE_EQ(stock(alpha), 0);
    EXPECT_DOUBLE_EQ(solde(cli), 1000); // charged once
    // Another sale meets the lock as usual.
    v.jeton = JetonOperation::nouveau();
    EXPECT_THROW(ventes.saveVente(v), CaisseVerrouilleeException);
}

// A sale paid from the account's whole credit whose COMMIT's answer is lost: the retry with
// the same token finds it although that credit is now spent (the check it passed is not made
// again), and the credit is spent once; a new sale on it is refused.
TEST_F(JetonsOperationBd, VenteSurCreditDuCompteAuCommitSansReponse)
{
    const int alpha = produit("Alpha", 5);
    const int cli = client("Awa", -1000);
    VenteService ventes(*parProxy);
    VenteService::DonneesVente v;
    v.caisseId = caisseId;
    v.clientId = cli;
    v.lignes = {ligne(alpha, 2, 500)};
    v.soldeUtilise = 1000;
    v.jeton = JetonOperation::nouveau();

    const std::optional<ErreurBd> erreur = couperPendantLeCommit([&] { return ventes.saveVente(v); });
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    ASSERT_TRUE(attendre([&] { return compter("folios") == 1; }));
    const int id = int(nombre("SELECT id FROM folios"));
    EXPECT_EQ(ventes.saveVente(v), id);
    EXPECT_DOUBLE_EQ(solde(cli), 0);
    v.jeton = JetonOperation::nouveau();
    EXPECT_THROW(ventes.saveVente(v), CreditInsuffisantException);
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(compter("jetons_operation"), 1);
    EXPECT_DOUBLE_EQ(solde(cli), 0);
}

// The connection is cut while the sale waits for another station's lock, before its COMMIT:
// nothing can be recorded, and the sale says so in the cashier's words instead of answering
// "none" (which a screen can only tell with its general message). The same token then records
// the sale once.
TEST_F(JetonsOperationBd, VenteCoupeeAvantLeCommitDitLaConnexionPerdue)
{
    const int alpha = produit("Alpha", 5);
    VenteService::DonneesVente v;
    v.caisseId = caisseId;
    v.lignes = {ligne(alpha, 2, 500)};
    v.montantRecu = 1000;
    v.montantEspeces = 1000;
    v.jeton = JetonOperation::nouveau();

    auto detenteur = ServeurTest::actuel().connexionRoot();
    detenteur->execute(QStringLiteral("START TRANSACTION"));
    detenteur->execute(QStringLiteral("SELECT id FROM tarifs WHERE id = :id FOR UPDATE"), {{"id", alpha}});
    std::optional<ErreurBd> erreur;
    std::thread fil([&] {
        try {
            VenteService(*parProxy).saveVente(v);
        } catch (const ErreurBd& e) {
            erreur = e;
        }
    });
    // The sale's read of its products' rows waits behind the holder's.
    const bool enAttente = attendre([&] {
        return nombre("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = 'tarmelon_user' "
                      "AND COMMAND <> 'Prepare' AND INFO LIKE '%FROM tarifs%FOR UPDATE'") > 0;
    });
    proxy->couper();
    fil.join();
    detenteur->execute(QStringLiteral("ROLLBACK"));
    ASSERT_TRUE(enAttente) << "la vente n'a jamais attendu le verrou";
    ASSERT_TRUE(erreur.has_value());
    EXPECT_FALSE(erreur->issueInconnue());
    EXPECT_EQ(erreur->message(), DatabaseService::messageConnexionPerdue());
    rienEcrit();
    EXPECT_DOUBLE_EQ(stock(alpha), 5);

    EXPECT_TRUE(VenteService(*db).saveVente(v).has_value());
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_DOUBLE_EQ(stock(alpha), 3);
}

TEST_F(JetonsOperationBd, EncaissementAuCommitSansReponseRejoueUneSeuleFois)
{
    const int alpha = produit("Alpha", 5);
    VentePosteService postes(*db);
    VentePosteService::DonneesVenteEnAttente envoi;
    envoi.lignes = {ligne(alpha, 3, 500)};
    envoi.posteId = poste("Poste 1");
    envoi.statutLivraison = QStringLiteral("non_livre");
    const std::optional<int> folio = postes.creerVenteEnAttente(envoi);
    ASSERT_TRUE(folio.has_value());

    CaisseEncaissementService caisseService(*parProxy);
    CaisseEncaissementService::DonneesEncaissement e;
    e.caisseId = caisseId;
    e.folioId = *folio;
    e.statutLivraisonCorrige = QStringLiteral("livre");
    e.montantEspeces = 2000;
    e.montantRecu = 2000;
    e.jeton = JetonOperation::nouveau();

    const std::optional<ErreurBd> erreur = couperPendantLeCommit([&] { return caisseService.encaisser(e); });
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());

    ASSERT_TRUE(attendre([&] { return statut(*folio) == QStringLiteral("ferme"); }));
    EXPECT_DOUBLE_EQ(stock(alpha), 2);
    verrouillerLaCaisse();
    sql("UPDATE tarifs SET stock_actuel = 0 WHERE id = :id", {{"id", alpha}});

    EXPECT_EQ(caisseService.encaisser(e), *folio);
    EXPECT_EQ(compter("paiements"), 1);
    EXPECT_EQ(compter("mouvements_stock"), 1);
    EXPECT_DOUBLE_EQ(stock(alpha), 0);
}

TEST_F(JetonsOperationBd, UnJetonNEnregistreQuUneOperation)
{
    const int alpha = produit("Alpha", 100);
    VenteService ventes(*db);
    VenteService::DonneesVente v;
    v.caisseId = caisseId;
    v.lignes = {ligne(alpha, 1, 500)};
    v.montantEspeces = v.montantRecu = 500;
    v.jeton = JetonOperation::nouveau();

    // Two stations sending the same token at once: one folio, both told its id.
    auto autre = nouvelleBase();
    VenteService ventesAutre(*autre);
    std::optional<int> a, b;
    std::thread fil([&] { a = ventesAutre.saveVente(v); });
    b = ventes.saveVente(v);
    fil.join();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, b);
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_DOUBLE_EQ(stock(alpha), 99);

    // The token of a sale is not a collection's; a malformed token records nothing.
    CaisseEncaissementService caisseService(*db);
    CaisseEncaissementService::DonneesEncaissement e;
    e.caisseId = caisseId;
    e.folioId = *a;
    e.jeton = v.jeton;
    EXPECT_EQ(caisseService.encaisser(e), std::nullopt);
    v.jeton = QStringLiteral("pas-un-jeton");
    EXPECT_EQ(ventes.saveVente(v), std::nullopt);
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(compter("jetons_operation"), 1);
}

// A collection that finds its folio taken by another desk records nothing, not even its token.
TEST_F(JetonsOperationBd, EncaissementRefuseNeLaissePasDeJeton)
{
    const int alpha = produit("Alpha", 5);
    VentePosteService postes(*db);
    VentePosteService::DonneesVenteEnAttente envoi;
    envoi.lignes = {ligne(alpha, 1, 500)};
    envoi.posteId = poste("Poste 1");
    const std::optional<int> folio = postes.creerVenteEnAttente(envoi);
    ASSERT_TRUE(folio.has_value());
    const int jetonsAvant = compter("jetons_operation");

    CaisseEncaissementService caisseService(*db);
    CaisseEncaissementService::DonneesEncaissement e;
    e.caisseId = caisseId;
    e.folioId = *folio;
    e.montantEspeces = e.montantRecu = 500;
    e.jeton = JetonOperation::nouveau();
    ASSERT_EQ(caisseService.encaisser(e), *folio);
    e.jeton = JetonOperation::nouveau(); // another desk, too late
    EXPECT_EQ(caisseService.encaisser(e), std::nullopt);
    EXPECT_EQ(compter("jetons_operation"), jetonsAvant + 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM jetons_operation WHERE resultat_id IS NULL"), 0);
    EXPECT_EQ(compter("paiements"), 1);
}

TEST_F(JetonsOperationBd, QuantitesEtMontantsQuiNePeuventEtreEnregistresRefuses)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infini = std::numeric_limits<double>::infinity();
    const int alpha = produit("Alpha", 10);
    VenteService ventes(*db);

    struct Cas {
        const char* nom;
        std::function<void(VenteService::DonneesVente&)> changer;
    };
    const Cas cas[] = {
        {"quantité arrondie à 0", [&](auto& v) { v.lignes[0].quantite = 0.00004; }},
        {"quantité NaN", [&](auto& v) { v.lignes[0].quantite = nan; }},
        {"prix infini", [&](auto& v) { v.lignes[0].prixUnitaire = infini; }},
        {"remise NaN", [&](auto& v) { v.remise = nan; }},
        {"reçu infini", [&](auto& v) { v.montantRecu = infini; }},
        {"espèces −infini", [&](auto& v) { v.montantEspeces = -infini; }},
        {"solde utilisé NaN", [&](auto& v) { v.soldeUtilise = nan; }},
        {"versement sur compte NaN", [&](auto& v) { v.versCompte = nan; }},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        VenteService::DonneesVente v;
        v.lignes = {ligne(alpha, 1, 500)};
        v.montantEspeces = v.montantRecu = 500;
        c.changer(v);
        EXPECT_EQ(ventes.saveVente(v), std::nullopt);
        rienEcrit();
        EXPECT_DOUBLE_EQ(stock(alpha), 10);
    }
    // The smallest quantity that is stored is taken.
    VenteService::DonneesVente v;
    v.lignes = {ligne(alpha, 0.0001, 500)};
    v.montantRecu = 0.05;
    ASSERT_TRUE(ventes.saveVente(v).has_value());
    EXPECT_DOUBLE_EQ(stock(alpha), 9.9999);

    // A collection refuses them the same way, and the folio stays pending.
    VentePosteService postes(*db);
    VentePosteService::DonneesVenteEnAttente envoi;
    envoi.lignes = {ligne(alpha, 1, 500)};
    envoi.posteId = poste("Poste 1");
    const std::optional<int> folio = postes.creerVenteEnAttente(envoi);
    ASSERT_TRUE(folio.has_value());
    envoi.lignes = {ligne(alpha, 0.00004, 500)};
    EXPECT_EQ(postes.creerVenteEnAttente(envoi), std::nullopt);
    CaisseEncaissementService caisseService(*db);
    for (const double montant : {nan, infini}) {
        CaisseEncaissementService::DonneesEncaissement e;
        e.caisseId = caisseId;
        e.folioId = *folio;
        e.remise = montant;
        EXPECT_EQ(caisseService.encaisser(e), std::nullopt);
        e.remise = 0;
        e.montantRecu = montant;
        EXPECT_EQ(caisseService.encaisser(e), std::nullopt);
    }
    EXPECT_EQ(statut(*folio), QStringLiteral("en_attente"));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM paiements WHERE folio_id = :id", {{"id", *folio}}), 0);
}

} // namespace
