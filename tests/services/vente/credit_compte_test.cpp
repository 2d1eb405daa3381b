#include "services/vente/ventes_ii_support.h"

#include "core/utils/formatters.h"
#include "services/vente/caisse_encaissement_service.h"
#include "services/clients/clients_service.h"
#include "services/base/jeton_operation.h"
#include "services/vente/retour_produit_service.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"

#include <QDateTime>

#include <thread>

// The account credit a write spends is the credit the account holds at the write: each write
// that spends it (a direct sale, a collection, a refund of the credit) reads the balance
// locked in its own transaction and refuses more, naming what is left, with nothing written.

namespace {

QString refusCredit(double disponible)
{
    return QStringLiteral("Le crédit de ce client n'est plus que de %1 : rechoisissez le client.")
        .arg(Formatters::montant(disponible));
}

class CreditCompteBd : public VentesIIBd {
protected:
    void SetUp() override
    {
        VentesIIBd::SetUp();
        caisseId = caisse("Comptoir");
        biere = produit("Bière", 100, 500);
    }

    // A direct sale of `total` (units of 500) on `clientId`, `credit` of its account credit
    // used, the rest paid in cash.
    VenteService::DonneesVente vente(int clientId, double total, double credit)
    {
        VenteService::DonneesVente v;
        v.caisseId = caisseId;
        v.clientId = clientId;
        v.lignes = {ligne(biere, total / 500, 500)};
        v.soldeUtilise = credit;
        v.montantEspeces = v.montantRecu = total - credit;
        v.jeton = JetonOperation::nouveau();
        return v;
    }

    // The refusal's text, or empty when `ecriture` did not throw it.
    template <class Ecriture>
    static QString refus(Ecriture&& ecriture)
    {
        try {
            ecriture();
        } catch (const CreditInsuffisantException& e) {
            EXPECT_TRUE(e.messagePourUtilisateur());
            return e.message();
        }
        return {};
    }

    int caisseId = 0;
    int biere = 0;
};

// The direct sale, from the credit the account holds: within it, recorded; beyond it, or on
// an account that owes, refused with what is left and nothing written.
TEST_F(CreditCompteBd, VenteDirecteNeDepensePasPlusQueLeCredit)
{
    struct Cas {
        const char* nom;
        double solde, total, credit;
        bool acceptee;
        double soldeFinal;
        double disponible; // named by the refusal
    };
    const QList<Cas> cas{
        {"tout le crédit", -1000, 1000, 1000, true, 0, 0},
        {"une partie, le reste en espèces", -1000, 3000, 500, true, -500, 0},
        {"5 000 payés sur 1 000 de crédit", -1000, 5000, 5000, false, -1000, 1000},
        {"un centime de trop", -1000, 1500, 1000.01, false, -1000, 1000},
        {"un compte qui doit", 2500, 1000, 500, false, 2500, 0},
        {"un compte à 0", 0, 1000, 1000, false, 0, 0},
    };
    VenteService service(*db);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const int cli = client(c.nom, c.solde);
        const qint64 folios = compter("folios");
        const VenteService::DonneesVente v = vente(cli, c.total, c.credit);
        if (c.acceptee) {
            const std::optional<int> id = service.saveVente(v);
            ASSERT_TRUE(id.has_value());
            EXPECT_EQ(nombre("SELECT solde_utilise FROM folios WHERE id = :id", {{"id", *id}}), c.credit);
        } else {
            EXPECT_EQ(refus([&] { service.saveVente(v); }), refusCredit(c.disponible));
            EXPECT_EQ(compter("folios"), folios);
            EXPECT_EQ(nombre("SELECT COUNT(*) FROM jetons_operation WHERE jeton = :j", {{"j", v.jeton}}), 0);
        }
        EXPECT_DOUBLE_EQ(solde(cli), c.soldeFinal);
    }
    EXPECT_DOUBLE_EQ(stock(biere), 100 - 2 - 6);
}

// The same credit spent twice: on one page, then from two desks at once. One sale is
// recorded, the other refused with nothing written; the token of the refused one, once the
// account has credit again, records it once.
TEST_F(CreditCompteBd, UnCreditDepenseUneSeuleFois)
{
    const int cli = client("Awa", -1000);
    VenteService service(*db);
    ASSERT_TRUE(service.saveVente(vente(cli, 1000, 1000)).has_value());
    VenteService::DonneesVente seconde = vente(cli, 1000, 1000);
    EXPECT_EQ(refus([&] { service.saveVente(seconde); }), refusCredit(0));
    EXPECT_EQ(compter("folios"), 1);
    EXPECT_EQ(compter("paiements"), 0);
    EXPECT_EQ(compter("mouvements_stock"), 1);
    EXPECT_DOUBLE_EQ(solde(cli), 0);
    sql("UPDATE clients SET solde = -1000 WHERE id = :id", {{"id", cli}});
    const std::optional<int> id = service.saveVente(seconde);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(service.saveVente(seconde), id); // the same token: recorded once
    EXPECT_DOUBLE_EQ(solde(cli), 0);

    // Two desks, each with 800 of a 1 000 credit, at the same moment.
    const int kone = client("Koné", -1000);
    const auto desk1 = nouvelleBase(), desk2 = nouvelleBase();
    std::optional<int> r1, r2;
    QString m1, m2;
    const VenteService::DonneesVente v1 = vente(kone, 1000, 800), v2 = vente(kone, 1000, 800);
    std::thread a([&] { m1 = refus([&] { r1 = VenteService(*desk1).saveVente(v1); }); });
    std::thread b([&] { m2 = refus([&] { r2 = VenteService(*desk2).saveVente(v2); }); });
    a.join();
    b.join();
    EXPECT_EQ(int(r1.has_value()) + int(r2.has_value()), 1);
    EXPECT_EQ(QStringList({m1, m2}).filter(refusCredit(200)).size(), 1);
    EXPECT_DOUBLE_EQ(solde(kone), -200);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM folios WHERE client_id = :id", {{"id", kone}}), 1);
}

// A station's sends spend no credit; their collections do, from what the account holds at
// each: the first takes the credit, the second is refused and its folio stays pending with
// no payment. Paid in cash, it is collected.
TEST_F(CreditCompteBd, EncaissementDesEnvoisDuPoste)
{
    const int cli = client("Moussa", -1000);
    const int posteId = poste("Poste 1");
    VentePosteService postes(*db);
    const auto envoyer = [&] {
        VentePosteService::DonneesVenteEnAttente e;
        e.clientId = cli;
        e.lignes = {ligne(biere, 2, 500)};
        e.posteId = posteId;
        e.jeton = JetonOperation::nouveau();
        return postes.creerVenteEnAttente(e).value_or(0);
    };
    const int premier = envoyer(), second = envoyer();
    ASSERT_GT(second, 0);
    EXPECT_DOUBLE_EQ(solde(cli), -1000);

    CaisseEncaissementService caisses(*db);
    const auto encaissement = [&](int folio, double credit) {
        CaisseEncaissementService::DonneesEncaissement e;
        e.caisseId = caisseId;
        e.folioId = folio;
        e.soldeUtilise = credit;
        e.montantEspeces = e.montantRecu = 1000 - credit;
        e.jeton = JetonOperation::nouveau();
        return e;
    };
    ASSERT_EQ(caisses.encaisser(encaissement(premier, 1000)), premier);
    EXPECT_EQ(refus([&] { caisses.encaisser(encaissement(second, 1000)); }), refusCredit(0));
    EXPECT_EQ(statut(second), "en_attente");
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM paiements WHERE folio_id = :id", {{"id", second}}), 0);
    EXPECT_DOUBLE_EQ(solde(cli), 0);
    EXPECT_EQ(caisses.encaisser(encaissement(second, 0)), second);
    EXPECT_EQ(lignes("SELECT statut, solde_utilise + 0 FROM folios ORDER BY id"),
              (QStringList{"ferme|1000.00", "ferme|0.00"}));
    EXPECT_DOUBLE_EQ(solde(cli), 0);
}

// A return credited to the account gives credit that is spent once; a refund of the credit
// to the client spends it too, and is refused beyond it.
TEST_F(CreditCompteBd, RetourSurCompteEtRemboursement)
{
    const int cli = client("Salif", 0);
    RetourProduitService retours(*db);
    StockProduit p;
    p.id = biere;
    ASSERT_TRUE(retours.saveRetour(caisseId, cli, QDateTime::currentDateTime(), {{p, 3, 500}},
                                   QStringLiteral("compte"), {}, JetonOperation::nouveau()));
    EXPECT_DOUBLE_EQ(solde(cli), -1500);
    VenteService ventes(*db);
    ASSERT_TRUE(ventes.saveVente(vente(cli, 1000, 1000)).has_value());
    EXPECT_EQ(refus([&] { ventes.saveVente(vente(cli, 1000, 1000)); }), refusCredit(500));
    EXPECT_DOUBLE_EQ(solde(cli), -500);

    const int caissier = utilisateur("caissier", "Traoré", "caissier", {110});
    SessionAuth s;
    s.userId = caissier;
    s.role = QStringLiteral("caissier");
    s.permissions = {110};
    s.caisseId = caisseId;
    ClientsService clients(*db);
    EXPECT_EQ(refus([&] { clients.saveVersement(s, cli, QStringLiteral("especes"), {}, -800); }), refusCredit(500));
    EXPECT_EQ(compter("versements_client"), 0);
    EXPECT_TRUE(clients.saveVersement(s, cli, QStringLiteral("especes"), {}, -500));
    EXPECT_DOUBLE_EQ(solde(cli), 0);
    // A payment by the client spends nothing: never refused.
    EXPECT_TRUE(clients.saveVersement(s, cli, QStringLiteral("especes"), {}, 700));
    EXPECT_DOUBLE_EQ(solde(cli), -700);
}

} // namespace
