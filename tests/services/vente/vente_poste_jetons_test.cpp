#include "services/base/jetons_support.h"

#include "services/base/jeton_operation.h"
#include "services/vente/vente_poste_service.h"

#include <functional>

namespace {

// A station's send and resend recorded once per token. A lost commit reply is made by
// holding commits on the server (BACKUP STAGE BLOCK_COMMIT) while the station's connection,
// which goes through a loopback relay, is cut during its COMMIT.
class VentePosteJetonsBd : public JetonsOperationBd {
protected:
    void SetUp() override
    {
        JetonsOperationBd::SetUp();
        service = std::make_unique<VentePosteService>(*parProxy);
        posteId = poste("Poste 1");
    }
    void TearDown() override
    {
        service.reset();
        JetonsOperationBd::TearDown();
    }

    VentePosteService::DonneesVenteEnAttente envoi(const QList<LigneVente>& lignes)
    {
        VentePosteService::DonneesVenteEnAttente v;
        v.posteId = posteId;
        v.lignes = lignes;
        v.jeton = JetonOperation::nouveau();
        return v;
    }

    std::unique_ptr<VentePosteService> service;
    int posteId = 0;
};

// The send's reply is lost after the server recorded it; the station, pressed again, sends
// with the same token: one folio, the stock taken once, even though the stock is gone since.
TEST_F(VentePosteJetonsBd, EnvoiAuCommitSansReponseRejoueUneSeuleFois)
{
    const int alpha = produit("Alpha", 5);
    const auto v = envoi({ligne(alpha, 3, 500)});

    const std::optional<ErreurBd> erreur = couperPendantLeCommit([&] { return service->creerVenteEnAttente(v); });
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    ASSERT_TRUE(attendre([&] { return compter("folios") == 1; }));
    const int id = int(nombre("SELECT id FROM folios"));
    sql("UPDATE tarifs SET stock_actuel = 0 WHERE id = :id", {{"id", alpha}});

    EXPECT_EQ(service->creerVenteEnAttente(v), id);
    EXPECT_EQ(service->creerVenteEnAttente(v), id); // and once more
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(compter("folio_lignes"), 1);
    EXPECT_EQ(compter("mouvements_stock"), 1);
    EXPECT_EQ(lignes("SELECT type_operation, resultat_id FROM jetons_operation"),
                     QStringList{QStringLiteral("envoi_poste|%1").arg(id)});
    EXPECT_DOUBLE_EQ(stock(alpha), 0);
}

// The same for a corrected folio sent again: the folio is pending by then, so without its
// token the retry would be refused; with it the folio comes back once, its lines rewritten once.
TEST_F(VentePosteJetonsBd, RenvoiAuCommitSansReponseRejoueUneSeuleFois)
{
    const int alpha = produit("Alpha", 10);
    const int id = *service->creerVenteEnAttente(envoi({ligne(alpha, 2, 500)}));
    ASSERT_TRUE(service->reprendreVente(id));
    VentePosteService::DonneesRenvoi r;
    r.folioId = id;
    r.lignes = {ligne(alpha, 5, 500)};
    r.jeton = JetonOperation::nouveau();

    const std::optional<ErreurBd> erreur = couperPendantLeCommit([&] { return service->modifierEtRenvoyer(r); });
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    ASSERT_TRUE(attendre([&] { return statut(id) == QStringLiteral("en_attente"); }));

    EXPECT_EQ(service->modifierEtRenvoyer(r), id);
    EXPECT_EQ(lignes("SELECT CAST(quantite AS SIGNED) FROM folio_lignes"), QStringList{"5"});
    EXPECT_DOUBLE_EQ(stock(alpha), 5); // 10 − 2, then 2 back and 5 out, once
    EXPECT_EQ(compter("mouvements_stock"), 3);
    EXPECT_EQ(nombre("SELECT CAST(montant_total AS SIGNED) FROM folios"), 2500);
    // A fresh token on the pending folio is refused, and leaves no token behind.
    r.jeton = JetonOperation::nouveau();
    EXPECT_EQ(service->modifierEtRenvoyer(r), std::nullopt);
    EXPECT_EQ(compter("jetons_operation"), 2);
}

// Tokens that cannot be honoured: a malformed one writes nothing; one of the other kind
// (a resend's token given to a send) is refused; a refused stock leaves the token free, so
// that the same token sends the cart once the stock is there.
TEST_F(VentePosteJetonsBd, JetonsRefusesOuLibres)
{
    const int alpha = produit("Alpha", 1);
    auto v = envoi({ligne(alpha, 2, 500)});
    EXPECT_THROW(service->creerVenteEnAttente(v), StockInsuffisantException);
    rienEcrit();
    sql("UPDATE tarifs SET stock_actuel = 4 WHERE id = :id", {{"id", alpha}});
    const std::optional<int> id = service->creerVenteEnAttente(v);
    ASSERT_TRUE(id.has_value());

    ASSERT_TRUE(service->reprendreVente(*id));
    VentePosteService::DonneesRenvoi r;
    r.folioId = *id;
    r.lignes = v.lignes;
    r.jeton = v.jeton; // the send's token
    EXPECT_EQ(service->modifierEtRenvoyer(r), std::nullopt);
    EXPECT_EQ(statut(*id), QStringLiteral("renvoyee"));

    v.jeton = QStringLiteral("pas-un-jeton");
    EXPECT_EQ(service->creerVenteEnAttente(v), std::nullopt);
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(compter("jetons_operation"), 1);
}

} // namespace
