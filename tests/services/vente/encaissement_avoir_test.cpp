#include "services/vente/ventes_ii_support.h"

#include "services/vente/avoirs_service.h"
#include "services/vente/caisse_encaissement_service.h"
#include "services/caisse/caisse_service.h"
#include "services/vente/historique_vente_service.h"
#include "services/base/jeton_operation.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"

#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace {

// Collections that turn a walk-in client's overpayment into a credit note, and what a
// collection refuses before anything is written.
class EncaissementAvoirBd : public VentesIIBd {
protected:
    void SetUp() override
    {
        VentesIIBd::SetUp();
        service = std::make_unique<CaisseEncaissementService>(*db);
        postes = std::make_unique<VentePosteService>(*db);
        posteId = poste("Poste 1");
        caisseId = caisse("Caisse 1");
        caissier = utilisateur("caissier", "Traoré");
        produitId = produit("Alpha", 10);
    }
    void TearDown() override
    {
        service.reset();
        postes.reset();
        VentesIIBd::TearDown();
    }

    // A walk-in folio of 10 000 as a sale station sends it.
    int envoyer(const QString& livraison = QStringLiteral("livre"), std::optional<int> clientId = std::nullopt,
                double quantite = 1)
    {
        VentePosteService::DonneesVenteEnAttente v;
        v.lignes = {ligne(produitId, quantite, 10000 / quantite)};
        v.posteId = posteId;
        v.statutLivraison = livraison;
        v.clientId = clientId;
        v.clientNom = QStringLiteral("Moussa");
        const auto id = postes->creerVenteEnAttente(v);
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }
    // 12 000 received in cash on 10 000, 2 000 put aside.
    CaisseEncaissementService::DonneesEncaissement tropPercu(int folioId)
    {
        CaisseEncaissementService::DonneesEncaissement e;
        e.caisseId = caisseId;
        e.folioId = folioId;
        e.montantEspeces = 12000;
        e.montantRecu = 12000;
        e.versCompte = 2000;
        e.clientNom = QStringLiteral("Moussa");
        e.createurId = caissier;
        return e;
    }
    // The folio as a text, to compare before and after a refusal.
    QStringList etat(int folioId)
    {
        return lignes("SELECT statut, montant_total, montant_paye, vers_compte, caisse_id, statut_livraison "
                      "FROM folios WHERE id = :id",
                      {{"id", folioId}});
    }

    std::unique_ptr<CaisseEncaissementService> service;
    std::unique_ptr<VentePosteService> postes;
    int posteId = 0;
    int caisseId = 0;
    int caissier = 0;
    int produitId = 0;
};

TEST_F(EncaissementAvoirBd, TropPercuDePassageDevientUnAvoir)
{
    const int id = envoyer();
    CaisseEncaissementService::DonneesEncaissement e = tropPercu(id);
    e.jeton = JetonOperation::nouveau();
    const auto r = service->encaisserAvecAvoir(e);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->folioId, id);
    ASSERT_TRUE(r->avoir.has_value());
    EXPECT_EQ(r->avoir->id, r->avoirId);
    EXPECT_DOUBLE_EQ(r->avoir->montant, 2000);
    EXPECT_EQ(r->avoir->client_nom, "Moussa");
    EXPECT_EQ(r->avoir->agent_nom, "Traoré");

    EXPECT_EQ(lignes("SELECT statut, vers_compte, montant_paye, mode_paiement FROM folios"),
              QStringList{"ferme|0.00|12000.00|especes"});
    EXPECT_EQ(lignes("SELECT client_nom, CAST(montant AS SIGNED), motif, caisse_id, cree_par FROM avoirs"),
              QStringList{QStringLiteral("Moussa|2000|Trop perçu — vente N°%1|%2|%3").arg(id).arg(caisseId).arg(caissier)});
    // The payment keeps the net due: the change and the credit note left the drawer's count.
    EXPECT_EQ(lignes("SELECT CAST(montant_paye AS SIGNED), mode_reglement FROM paiements"),
              QStringList{"10000|especes"});

    // A retry with the same token writes nothing and gives back the same credit note.
    const auto encore = service->encaisserAvecAvoir(e);
    ASSERT_TRUE(encore.has_value());
    EXPECT_EQ(encore->folioId, id);
    EXPECT_EQ(encore->avoirId, r->avoirId);
    EXPECT_EQ(compter("avoirs"), 1);
    EXPECT_EQ(compter("paiements"), 1);

    // A client account gets the same amount on its balance, and no credit note.
    const int cli = client("Awa", 0);
    const int avecCompte = envoyer(QStringLiteral("livre"), cli);
    const auto compte = service->encaisserAvecAvoir(tropPercu(avecCompte));
    ASSERT_TRUE(compte.has_value());
    EXPECT_FALSE(compte->avoirId.has_value());
    EXPECT_DOUBLE_EQ(solde(cli), -2000);
    EXPECT_EQ(compter("avoirs"), 1);
}

// Every refusal leaves the folio as it was and makes no credit note.
TEST_F(EncaissementAvoirBd, RefusSansRienEcrire)
{
    const int gerant = utilisateur("gerant", "Sanou");
    struct Cas {
        const char* nom;
        std::function<void(int folio, CaisseEncaissementService::DonneesEncaissement&)> preparer;
        std::function<void()> defaire;
        const char* exception; // "" when refused with none
    };
    const std::vector<Cas> cas{
        {"caisse en cours de clôture",
         [&](int, auto&) { verrouillerCaisse(caisseId, gerant); },
         [&] { sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL"); },
         "Cette caisse est en cours de clôture par Sanou, veuillez patienter."},
        {"stock insuffisant pour livrer",
         [&](int folio, auto& e) {
             sql("UPDATE folios SET statut_livraison = 'non_livre' WHERE id = :id", {{"id", folio}});
             sql("UPDATE folio_lignes SET qte_livree = 0, quantite = 50 WHERE folio_id = :id", {{"id", folio}});
             e.statutLivraisonCorrige = QStringLiteral("livre");
         },
         [] {}, "Stock insuffisant pour finaliser la livraison de cette vente."},
        {"vente déjà prise", [&](int folio, auto&) { ASSERT_TRUE(postes->reprendreVente(folio)); }, [] {}, ""},
        {"montant mis en compte négatif", [](int, auto& e) { e.versCompte = -1; }, [] {}, ""},
        {"montant mis en compte au-delà du trop-perçu", [](int, auto& e) { e.versCompte = 2010.02; }, [] {},
         "Le montant mis de côté (2\u00a0010,02\u00a0FCFA) dépasse le trop-perçu (2\u00a0010\u00a0FCFA)."},
        {"sans caisse", [](int, auto& e) { e.caisseId.reset(); }, [] {}, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const int id = envoyer();
        CaisseEncaissementService::DonneesEncaissement e = tropPercu(id);
        e.remise = 10; // 10 000 − 10: the overpayment is 2 010
        c.preparer(id, e);
        const QStringList avant = etat(id);
        const double stockAvant = stock(produitId);
        try {
            EXPECT_FALSE(service->encaisserAvecAvoir(e).has_value());
            EXPECT_STREQ(c.exception, "");
        } catch (const Erreur& ex) {
            EXPECT_EQ(ex.message(), QString::fromUtf8(c.exception));
        }
        EXPECT_EQ(etat(id), avant);
        EXPECT_DOUBLE_EQ(stock(produitId), stockAvant);
        EXPECT_EQ(compter("avoirs"), 0);
        EXPECT_EQ(compter("paiements"), 0);
        c.defaire();
    }

    // Within a hundredth of the overpayment is accepted.
    const int id = envoyer();
    CaisseEncaissementService::DonneesEncaissement e = tropPercu(id);
    e.versCompte = 2000.01;
    ASSERT_TRUE(service->encaisserAvecAvoir(e).has_value());
    EXPECT_EQ(compter("avoirs"), 1);
}

// In credit mode the amount left in the field is not recorded, on the account or as a
// credit note.
TEST_F(EncaissementAvoirBd, CreditIgnoreLeMontantMisEnCompte)
{
    const int cli = client("Awa", 0);
    const int id = envoyer(QStringLiteral("livre"), cli);
    CaisseEncaissementService::DonneesEncaissement e = tropPercu(id);
    e.modeEcran = QStringLiteral("credit");
    e.montantEspeces = 4000;
    e.montantRecu = 4000;
    e.versCompte = 3000;
    ASSERT_TRUE(service->encaisserAvecAvoir(e).has_value());
    EXPECT_DOUBLE_EQ(solde(cli), 6000); // 10 000 due, 4 000 paid
    EXPECT_EQ(lignes("SELECT vers_compte, mode_paiement FROM folios"), QStringList{"0.00|credit"});
    EXPECT_EQ(compter("avoirs"), 0);
}

// Cancelling a walk-in sale or collection closes the credit note of its overpayment with it,
// so that it can no longer be paid out and the till no longer expects its cash; once paid
// out, even in part, the cancellation is refused and nothing changes.
TEST_F(EncaissementAvoirBd, AnnulationFermeLAvoirDeTropPercu)
{
    // A direct sale of 10 000 paid 12 000 in cash, 2 000 kept as a credit note.
    const auto venteDirecte = [&]() -> int {
        VenteService::DonneesVente v;
        v.caisseId = caisseId;
        v.lignes = {ligne(produitId, 1, 10000)};
        v.modeEcran = QStringLiteral("cash");
        v.montantEspeces = 12000;
        v.montantRecu = 12000;
        v.avoirTropPercu = 2000;
        v.avoirClientNom = QStringLiteral("Moussa");
        const std::optional<int> id = VenteService(*db).saveVente(v);
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    };
    const auto encaissement = [&]() -> int {
        const int id = envoyer();
        EXPECT_TRUE(service->encaisserAvecAvoir(tropPercu(id)).has_value());
        return id;
    };
    struct Cas {
        const char* nom;
        std::function<int()> vendre;
    };
    HistoriqueVenteService historique(*db);
    AvoirsService avoirs(*db);
    CaisseService caisses(*db);
    sql("UPDATE tarifs SET stock_actuel = 100 WHERE id = :id", {{"id", produitId}});
    for (const Cas& c : {Cas{"vente directe", venteDirecte}, Cas{"encaissement", encaissement}}) {
        SCOPED_TRACE(c.nom);
        sql("DELETE FROM avoirs");
        // A note made by hand with the same words is not the sale's.
        const int folio = c.vendre();
        ASSERT_TRUE(avoirs.creerAvoir(caisseId, "Autre", caissier, VenteService::motifTropPercu(folio), 700).has_value());
        const std::optional<Avoir> note = avoirs.getAvoirDeVente(folio);
        ASSERT_TRUE(note.has_value());
        EXPECT_DOUBLE_EQ(note->montant, 2000);
        const std::optional<RecuVenteData> recu =
            historique.getRecuPourReimpression(folio, ConfigCave::vide(), QStringLiteral("Secours"));
        ASSERT_TRUE(recu.has_value());
        EXPECT_DOUBLE_EQ(recu->versCompte, 2000);

        // Paid out in part: refused, the sale and its note as they were.
        ASSERT_TRUE(avoirs.payerAvoir(note->id, caisseId, caissier, "especes", {}, 500));
        const QStringList avant = etat(folio);
        const ResultatAnnulation refus = historique.annulerVente(folio);
        EXPECT_FALSE(refus.success);
        EXPECT_EQ(refus.message, HistoriqueVenteService::messageAvoirRembourse());
        EXPECT_EQ(etat(folio), avant);
        EXPECT_EQ(compter("paiements"), 1);
        EXPECT_EQ(avoirs.getAvoirsNonSoldes().size(), 2);

        // Not paid out: the cancellation closes it in the same stroke.
        sql("DELETE FROM avoirs_paiements");
        const double attenduAvant = caisses.getCaisseArret(caisseId)->netEspeces();
        ASSERT_TRUE(historique.annulerVente(folio).success);
        EXPECT_EQ(statut(folio), "annule");
        EXPECT_EQ(lignes("SELECT declasse_at IS NOT NULL, declasse_motif FROM avoirs WHERE folio_id = :f", {{"f", folio}}),
                  QStringList{QStringLiteral("1|Vente N°%1 annulée").arg(folio)});
        const QList<Avoir> payables = avoirs.getAvoirsNonSoldes();
        ASSERT_EQ(payables.size(), 1);
        EXPECT_EQ(payables.first().client_nom, "Autre");
        EXPECT_FALSE(avoirs.payerAvoir(note->id, caisseId, caissier, "especes", {}, 100));
        // The till gives back the 12 000 received: the sale's 10 000 and the note's 2 000.
        EXPECT_DOUBLE_EQ(caisses.getCaisseArret(caisseId)->netEspeces(), attenduAvant - 12000);
    }
}

// Two desks collect the same walk-in overpayment at the same moment: one collection, one
// set of payment rows, one credit note.
TEST_F(EncaissementAvoirBd, DeuxCaissesEncaissentLeMemeTropPercu)
{
    constexpr int essais = 8;
    const int caisses[2] = {caisseId, caisse("Caisse 2")};
    std::unique_ptr<DatabaseServiceTest> bases[2] = {nouvelleBase(), nouvelleBase()};
    CaisseEncaissementService services[2] = {CaisseEncaissementService(*bases[0]),
                                             CaisseEncaissementService(*bases[1])};
    sql("UPDATE tarifs SET stock_actuel = 1000 WHERE id = :id", {{"id", produitId}});
    for (int essai = 0; essai < essais; ++essai) {
        SCOPED_TRACE(essai);
        const int folio = envoyer();
        std::optional<CaisseEncaissementService::ResultatEncaissement> resultats[2];
        std::latch depart(2);
        std::vector<std::thread> fils;
        for (int k = 0; k < 2; ++k) {
            fils.emplace_back([&, k] {
                CaisseEncaissementService::DonneesEncaissement e = tropPercu(folio);
                e.caisseId = caisses[k];
                depart.arrive_and_wait();
                resultats[k] = services[k].encaisserAvecAvoir(e);
            });
        }
        for (std::thread& f : fils) f.join();
        ASSERT_NE(resultats[0].has_value(), resultats[1].has_value());
        const int gagnant = resultats[0] ? 0 : 1;
        EXPECT_TRUE(resultats[gagnant]->avoir.has_value());
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM paiements WHERE folio_id = :id", {{"id", folio}}), 1);
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM avoirs WHERE folio_id = :f", {{"f", folio}}), 1);
        EXPECT_EQ(lignes("SELECT caisse_id FROM avoirs WHERE folio_id = :f", {{"f", folio}}),
                  QStringList{QString::number(caisses[gagnant])});
    }
    EXPECT_EQ(compter("avoirs"), essais);
}

} // namespace
