#include "services/base/jetons_support.h"

#include "services/fournisseurs/fournisseur_service.h"
#include "services/base/jeton_operation.h"
#include "services/stock/stock_service.h"

namespace {

// Supplier writes whose COMMIT got no answer: reported as such, and the retry records
// nothing twice (a payment through its token, a reception and a cancellation through the
// order's status).
class FournisseurCommitBd : public JetonsOperationBd {
protected:
    void SetUp() override
    {
        JetonsOperationBd::SetUp();
        nettoyerAchats();
        admin.userId = gerant;
        admin.role = QStringLiteral("super_admin");
        alignerCompte(admin);
    }
    void TearDown() override
    {
        if (root) nettoyerAchats();
        JetonsOperationBd::TearDown();
    }
    void nettoyerAchats()
    {
        sql("DELETE FROM lignes_approvisionnement");
        sql("DELETE FROM approvisionnements");
        sql("DELETE ft FROM fournisseur_transactions ft JOIN fournisseurs f ON f.id = ft.fournisseur_id "
            "WHERE f.nom LIKE 'ESSAI VENTE %'");
        sql("DELETE FROM fournisseurs WHERE nom LIKE 'ESSAI VENTE %'");
    }
    int fournisseur(double solde)
    {
        return inserer("INSERT INTO fournisseurs (nom, solde_credit) VALUES ('ESSAI VENTE Brasserie', :s)",
                       {{"s", solde}});
    }
    double soldeFournisseur(int id)
    {
        return nombre("SELECT solde_credit FROM fournisseurs WHERE id = :id", {{"id", id}});
    }
    qint64 entrees(int id)
    {
        return qint64(nombre("SELECT COUNT(*) FROM fournisseur_transactions WHERE fournisseur_id = :id", {{"id", id}}));
    }

    SessionAuth admin;
};

TEST_F(FournisseurCommitBd, PaiementAuCommitSansReponseEnregistreUneFois)
{
    const int f = fournisseur(5000);
    FournisseurService parLeRelais(*parProxy);
    const QString jeton = JetonOperation::nouveau();
    const auto payer = [&] {
        return parLeRelais.saveTransaction(admin, f, QStringLiteral("Règlement"), QStringLiteral("paiement"), 5000, jeton);
    };
    const std::optional<ErreurBd> erreur = couperPendantLeCommit(payer);
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    ASSERT_TRUE(attendre([&] { return entrees(f) == 1; }));

    // The balance is 0 now: paid again, the same token answers as recorded.
    EXPECT_TRUE(payer());
    EXPECT_EQ(entrees(f), 1);
    EXPECT_EQ(soldeFournisseur(f), 0);
}

// A deactivation confirmed at its balance whose commit got no answer: reported as such, never
// as a plain failure; the retry of the same confirmation answers it done and records nothing
// more, even once the supplier is active again; another confirmation is another deactivation.
TEST_F(FournisseurCommitBd, DesactivationAuCommitSansReponseRetrouveeFaite)
{
    const int f = fournisseur(2500);
    FournisseurService parLeRelais(*parProxy);
    const QString jeton = JetonOperation::nouveau();
    const auto desactiver = [&] { return parLeRelais.supprimerFournisseur(admin, f, 2500, jeton); };
    const auto actif = [&] { return nombre("SELECT actif FROM fournisseurs WHERE id = :id", {{"id", f}}); };
    const std::optional<ErreurBd> erreur = couperPendantLeCommit(desactiver);
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    EXPECT_EQ(erreur->message(), ErreurBd::messageIssueInconnue());
    ASSERT_TRUE(attendre([&] { return actif() == 0; }));

    // Reactivated meanwhile (by hand): the retry finds its confirmation recorded and leaves it.
    sql("UPDATE fournisseurs SET actif = 1 WHERE id = :id", {{"id", f}});
    EXPECT_TRUE(desactiver());
    EXPECT_EQ(actif(), 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM jetons_operation WHERE jeton = :j AND "
                     "type_operation = 'desactivation_fournisseur' AND resultat_id = :f",
                     {{"j", jeton}, {"f", f}}),
              1);
    EXPECT_TRUE(parLeRelais.supprimerFournisseur(admin, f, 2500, JetonOperation::nouveau()));
    EXPECT_EQ(actif(), 0);
    EXPECT_EQ(soldeFournisseur(f), 2500);
    EXPECT_EQ(entrees(f), 0);
    // A token of another kind records nothing.
    const QString autre = JetonOperation::nouveau();
    sql("UPDATE fournisseurs SET actif = 1 WHERE id = :id", {{"id", f}});
    ASSERT_TRUE(parLeRelais.saveTransaction(admin, f, QStringLiteral("x"), QStringLiteral("debit"), 10, autre));
    EXPECT_FALSE(parLeRelais.supprimerFournisseur(admin, f, 2510, autre));
    EXPECT_EQ(actif(), 1);
}

// A plain order whose commit got no answer, placed again with its token: one pending order,
// and the retry answers its id.
TEST_F(FournisseurCommitBd, CommandeSimpleAuCommitSansReponsePasseeUneFois)
{
    const int f = fournisseur(0);
    const int p = produit("Bière", 0);
    StockService parLeRelais(*parProxy);
    const QString jeton = JetonOperation::nouveau();
    const auto commander = [&] { return parLeRelais.saveAppro(admin, f, {{p, 10, 0, {}}}, QString(), jeton); };
    const std::optional<ErreurBd> erreur = couperPendantLeCommit(commander);
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    ASSERT_TRUE(attendre([&] {
        return nombre("SELECT COUNT(*) FROM approvisionnements WHERE fournisseur_id = :f", {{"f", f}}) == 1;
    }));
    const int id = int(nombre("SELECT id FROM approvisionnements WHERE fournisseur_id = :f", {{"f", f}}));

    EXPECT_EQ(commander(), std::optional<int>(id));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM approvisionnements WHERE fournisseur_id = :f", {{"f", f}}), 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM lignes_approvisionnement WHERE appro_id = :id", {{"id", id}}), 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM jetons_operation WHERE jeton = :j AND type_operation = 'commande_fournisseur' "
                     "AND resultat_id = :id",
                     {{"j", jeton}, {"id", id}}),
              1);
    // Another token is another order.
    EXPECT_NE(parLeRelais.saveAppro(admin, f, {{p, 10, 0, {}}}, QString(), JetonOperation::nouveau()), std::optional<int>(id));
}

TEST_F(FournisseurCommitBd, ReceptionEtAnnulationAuCommitSansReponseRetrouveesFaites)
{
    const int f = fournisseur(0);
    const int p = produit("Bière", 0);
    StockService direct(*db);
    StockService parLeRelais(*parProxy);
    const std::optional<int> id = direct.saveAppro(admin, f, {{p, 10, 0, {}}}, QString());
    ASSERT_TRUE(id);
    const int ligne = int(nombre("SELECT id FROM lignes_approvisionnement WHERE appro_id = :id", {{"id", *id}}));
    const auto recevoir = [&] {
        return parLeRelais.recevoirAppro(admin, *id, QStringLiteral("2026-03-05"), {{ligne, 10, 150, {}}}, false);
    };

    std::optional<ErreurBd> erreur = couperPendantLeCommit(recevoir);
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    ASSERT_TRUE(attendre([&] { return stock(p) == 10; }));
    const StockService::ResultatReception encore = recevoir();
    EXPECT_FALSE(encore.success);
    EXPECT_TRUE(encore.dejaRecue);
    EXPECT_EQ(stock(p), 10);
    EXPECT_EQ(soldeFournisseur(f), 1500);
    EXPECT_EQ(entrees(f), 1);

    erreur = couperPendantLeCommit([&] { parLeRelais.annulerCommandeRecueSuivie(admin, *id); });
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    ASSERT_TRUE(attendre([&] { return stock(p) == 0; }));
    EXPECT_EQ(parLeRelais.annulerCommandeRecueSuivie(admin, *id), StockService::AnnulationCommande::dejaAnnulee);
    EXPECT_EQ(stock(p), 0);
    EXPECT_EQ(soldeFournisseur(f), 0);
    EXPECT_EQ(entrees(f), 2);
}

} // namespace
