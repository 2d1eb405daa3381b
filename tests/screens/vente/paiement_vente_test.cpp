/*
 * Checks the rules around taking payment: which amounts are refused, what is recorded and printed
 * for a sale, how the header's client and mode drive prices and pack sales, and how parked tickets
 * come back. Payment tests share a fixture whose cart totals 7 500. Typed amounts go through
 * MontantsPaiement, whose result feeds either ReglesEncaissement for a refusal or InstantaneVente
 * for the sale data and the receipt. The other tests build their own state, since mode, client and
 * settings influence one another.
 */
#include "screens/vente/encaissement_vente.h"
#include "screens/vente/etat_vente.h"
#include "screens/vente/montants_paiement.h"
#include "screens/vente/tickets_attente_vente.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// special2 is the price a "grossiste" client gets, and 0 means there is none.
StockProduit produit(int id, double prix, double special2 = 0, double colis = 0)
{
    StockProduit p;
    p.id = id;
    p.nom = QStringLiteral("Produit %1").arg(id);
    p.stock_actuel = 1000;
    p.pv_standard = prix;
    p.pv_special2 = special2;
    p.qte_par_colis = colis;
    return p;
}

Client client(int id, const QString& nom, const QString& type = QStringLiteral("ordinaire"), double solde = 0,
              const QString& tel = {})
{
    Client c;
    c.id = id;
    c.nom = nom;
    c.type_client = type;
    c.solde = solde;
    c.telephone = tel;
    return c;
}

// The cart holds 3 × 2 500 = 7 500, the total behind the amounts expected in these tests.
// GoogleTest builds a new fixture for each test, so emptying the cart in one does not affect the
// others.
class Encaissement : public ::testing::Test {
protected:
    void SetUp() override { etat.panier().ajouter(produit(1, 2500), 3, 2500, false, false); }

    // Mirrors a checkout: the balance is passed only when a client is attached, and credit mode is
    // read from the state at the time of the call. Changing the mode between two calls therefore
    // changes the verdict on the same input. An empty result means the payment is accepted.
    std::optional<RefusEncaissement> verifier(const SaisiePaiement& s)
    {
        std::optional<double> solde;
        if (etat.client()) solde = etat.client()->solde;
        return ReglesEncaissement::verifier(
            etat, MontantsPaiement::calculer(etat.panier().total(), solde, s, {.credit = etat.modeCredit()}));
    }

    EtatVente etat;
};

TEST_F(Encaissement, VerificationsAvantEnregistrement)
{
    // The exact total is enough; the limit is inclusive.
    EXPECT_FALSE(verifier({.montantPaye = "7500"}).has_value());
    EXPECT_EQ(verifier({.montantPaye = "7000"})->message,
              QStringLiteral("Montant insuffisant. Saisissez un montant ≥ au total (7\u00A0500\u00A0FCFA) ou passez en "
                             "mode Crédit."));
    // The split: 6 000 + 4 000 of 10 000 passes, 6 000 + 4 001 does not.
    EXPECT_FALSE(verifier({.montantPaye = "10000", .mobile = "6000", .carte = "4000"}).has_value());
    EXPECT_EQ(verifier({.montantPaye = "10000", .mobile = "6000", .carte = "4001"})->message,
              QStringLiteral("La répartition Mobile + Carte dépasse le montant reçu (10\u00A0000\u00A0FCFA)."));
    // What is kept cannot exceed what the customer is owed.
    EXPECT_FALSE(verifier({.montantPaye = "10000", .versCompte = "2500"}).has_value());
    EXPECT_EQ(verifier({.montantPaye = "10000", .versCompte = "2600"})->message,
              QStringLiteral("Le montant « Avoir » ne peut pas dépasser ce que vous lui devez (2\u00A0500\u00A0FCFA)."));

    etat.setModePaiement("credit");
    // In credit mode, paying the whole 7 500 is stopped with a notice flagged as information,
    // while a part payment of 1 000 goes through.
    const auto complet = verifier({.montantPaye = "7500"});
    ASSERT_TRUE(complet.has_value());
    EXPECT_TRUE(complet->information);
    EXPECT_FALSE(verifier({.montantPaye = "1000"}).has_value());

    etat.switchMode(false);
    // With no amount typed either, the missing client is what gets reported.
    EXPECT_EQ(verifier({})->message, "Veuillez sélectionner un client");
    // Back to walk-in mode, so that the missing client no longer hides the empty cart message.
    etat.switchMode(true);
    etat.panier().vider();
    EXPECT_EQ(verifier({})->message, "Aucun produit dans le panier");
}

// A walk-in sale needs a real name once it is undelivered or on credit, because someone must be
// found again later. An account sale does not, as the client identifies the buyer.
TEST_F(Encaissement, NomDuClientDePassage)
{
    EXPECT_FALSE(ReglesEncaissement::clientPassageRequis(etat));
    etat.setStatutLivraison("non_livre");
    EXPECT_TRUE(ReglesEncaissement::clientPassageRequis(etat));
    // The default name counts as no name, whatever its case, just like a null or blank one.
    for (const QString& nom : {QString(), QStringLiteral("  "), QStringLiteral("ORDINAIRE"), QStringLiteral("Ordinaire")}) {
        etat.setNomPassage(nom);
        EXPECT_EQ(ReglesEncaissement::refusNomPassage(etat).value_or(""), "Saisir un nom de client pour une vente non livrée");
    }
    etat.setModePaiement("credit");
    etat.setNomPassage("ordinaire");
    // The sale is still undelivered here, so the credit message takes precedence when both reasons
    // apply.
    EXPECT_EQ(ReglesEncaissement::refusNomPassage(etat).value_or(""), "Saisir un nom de client pour une vente à crédit");
    etat.setNomPassage(" Awa ");
    EXPECT_FALSE(ReglesEncaissement::refusNomPassage(etat).has_value());
    etat.switchMode(false);
    EXPECT_FALSE(ReglesEncaissement::clientPassageRequis(etat));
}

// A walk-in customer pays 10 000 for 7 500 and keeps 2 000 as a credit note: recorded without
// client and without account movement, the credit note carried by the sale, 500 given back.
TEST_F(Encaissement, InstantaneDUnSurpaiementDePassage)
{
    etat.setNomPassage(" Awa ");
    etat.setContactPassage("70 12 34 56");
    const MontantsPaiement m = MontantsPaiement::calculer(
        etat.panier().total(), {}, {.montantPaye = "10000", .mobile = "0", .carte = "0", .versCompte = "2000"}, {});
    const InstantaneVente s = InstantaneVente::depuis(etat, m, QStringLiteral("jeton-1"));
    // The kept 2 000 goes to exactly one of two fields: avoirTropPercu without a client,
    // versCompte with one. The name is trimmed on the way.
    const VenteService::DonneesVente d = s.donnees();
    EXPECT_FALSE(d.clientId.has_value());
    EXPECT_EQ(d.versCompte, 0);
    EXPECT_EQ(d.avoirTropPercu, 2000);
    EXPECT_EQ(d.avoirClientNom, "Awa");
    EXPECT_EQ(d.montantEspeces, 10000); // gross: the change is not taken off
    EXPECT_EQ(d.montantRecu, 10000);
    EXPECT_EQ(d.jeton, "jeton-1");

    const QDateTime enregistree(QDate(2026, 3, 5), QTime(14, 7));
    RecuVenteData r = s.recu(41, enregistree, ConfigCave{});
    EXPECT_EQ(r.clientNom, "Awa");
    EXPECT_EQ(r.clientTel, "70 12 34 56");
    EXPECT_EQ(r.date, enregistree);
    EXPECT_EQ(r.montantRendu, 500);
    EXPECT_EQ(r.versCompte, 2000);
    // The receipt shows net cash where the recorded sale holds the gross amount: 10 000 - 2 000
    // kept - 500 given back = 7 500. Its versCompte carries the kept amount even for a walk-in
    // customer.
    EXPECT_EQ(r.especes, 7500);
    EXPECT_TRUE(r.clientPassage);

    // A picked day dates the receipt at 00:00; a blank walk-in name prints "Standard".
    etat.setJourOperation(QDate(2026, 3, 1));
    etat.setNomPassage("  ");
    // A new snapshot is taken because the date and name changed; the amounts can be reused since
    // the cart did not.
    r = InstantaneVente::depuis(etat, m, {}).recu(41, enregistree, ConfigCave{});
    EXPECT_EQ(r.date, QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    EXPECT_EQ(r.clientNom, "Standard");

    // With a client attached (credit or undelivered), the overpayment goes to the account.
    etat.setClient(client(9, "Awa"));
    const VenteService::DonneesVente avecClient = InstantaneVente::depuis(etat, m, {}).donnees();
    EXPECT_EQ(avecClient.clientId, 9);
    EXPECT_EQ(avecClient.versCompte, 2000);
    EXPECT_EQ(avecClient.avoirTropPercu, 0);
}

// Selecting a client reprices lines already in the cart, and losing the client undoes it.
// setRechercheClient returns true only when the new text dropped a client, which tells the caller
// that prices moved.
TEST(EnteteVente, ReprixEtClientDeLaRecherche)
{
    EtatVente etat;
    etat.panier().ajouter(produit(1, 1000, 800), 2, 1000, false, false);
    etat.panier().ajouter(produit(2, 500, 0), 1, 500, false, false);
    etat.switchMode(false);
    etat.selectionnerClient(client(3, "Grossiste Diallo", "grossiste"));
    EXPECT_EQ(etat.rechercheClient(), "Grossiste Diallo");
    EXPECT_EQ(etat.panier().ligne(0).prixUnitaire, 800);
    EXPECT_EQ(etat.panier().ligne(1).prixUnitaire, 500); // pv_special2 of 0: standard price

    // The client stays while the field names it; any other text, emptied or overwritten,
    // drops it and the cart goes back to the standard prices.
    EXPECT_FALSE(etat.setRechercheClient("Grossiste Diallo"));
    EXPECT_TRUE(etat.client().has_value());
    // The comparison is exact: one letter less or a different case is enough to drop the client.
    // Each pass selects the client again because the previous one ended without any.
    for (const char* texte : {"", "Grossiste Diall", "Zorba", "grossiste diallo"}) {
        etat.selectionnerClient(client(3, "Grossiste Diallo", "grossiste"));
        EXPECT_EQ(etat.panier().ligne(0).prixUnitaire, 800);
        EXPECT_TRUE(etat.setRechercheClient(texte)) << texte;
        EXPECT_FALSE(etat.client().has_value()) << texte;
        EXPECT_EQ(etat.rechercheClient(), texte);
        EXPECT_EQ(etat.panier().ligne(0).prixUnitaire, 1000) << texte;
        EXPECT_FALSE(etat.setRechercheClient("Grossiste Diallo")); // typed back: still none
        EXPECT_FALSE(etat.client().has_value());
    }

    etat.selectionnerClient(client(3, "Grossiste Diallo", "grossiste"));
    // Returning to walk-in mode drops the client, restores the standard price and puts the default
    // name back.
    etat.switchMode(true);
    EXPECT_EQ(etat.panier().ligne(0).prixUnitaire, 1000);
    EXPECT_EQ(etat.nomPassage(), "Ordinaire");
    EXPECT_FALSE(etat.client().has_value());

    etat.setNomPassage("  ");
    // Validating a blank name falls back to the default one.
    etat.validerNomPassage();
    EXPECT_EQ(etat.nomPassage(), "Ordinaire");
}

// "tous" offers pack sales to all, "compte" needs account mode, and "grossiste" needs account mode
// plus a client of that type.
TEST(EnteteVente, VisibiliteDeLaVenteEnLot)
{
    struct Cas {
        const char* pour;
        bool compte;
        const char* type; // of the selected client, "" for none
        bool attendu;
    };
    const std::vector<Cas> cas{
        {"tous", false, "", true},          {"compte", false, "", false},
        {"compte", true, "", true},         {"grossiste", false, "", false},
        {"grossiste", true, "standard", false}, {"grossiste", true, "grossiste", true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.pour) + " " + c.type);
        EtatVente etat;
        ReglagesVente r;
        r.venteEnLotVisiblePour = c.pour;
        r.venteEnLotCocheParDefaut = true;
        etat.setReglages(r);
        // switchMode takes true for walk-in, the opposite of compte. The client is chosen
        // afterwards, so the "grossiste" option first appears at that point and must be ticked
        // then.
        etat.switchMode(!c.compte);
        if (*c.type) etat.selectionnerClient(client(1, "X", c.type));
        EXPECT_EQ(etat.venteEnLotVisible(), c.attendu);
        // A hidden option must also be off, or the sale would count in packs with no visible box
        // to untick.
        EXPECT_EQ(etat.venteEnLot(), c.attendu); // ticked by default when offered
    }
    EtatVente eteinte;
    ReglagesVente r;
    r.venteEnLotActivee = false;
    eteinte.setReglages(r);
    // Switching the feature off hides it, whatever the audience setting left at its default.
    EXPECT_FALSE(eteinte.venteEnLotVisible());
}

// Matching ignores case, accents letters included (É and é), and outer spaces. Results keep the
// list's order and stop at 8, so 11 matches give ids 1 to 8, and an empty search gives the first 8
// of 12.
TEST(EnteteVente, ClientsProposes)
{
    QList<Client> clients;
    for (int i = 1; i <= 11; ++i) clients << client(i, QStringLiteral("Koné %1").arg(i), "standard", 0,
                                                    QStringLiteral("70 00 00 %1").arg(i, 2, 10, QLatin1Char('0')));
    clients << client(20, "Awa Traoré", "grossiste", 0, "76 11 22 33");
    const QList<Client> kone = EtatVente::clientsFiltres(clients, "  KONÉ ");
    ASSERT_EQ(kone.size(), 8);
    EXPECT_EQ(kone.first().id, 1);
    EXPECT_EQ(kone.last().id, 8);
    EXPECT_EQ(EtatVente::clientsFiltres(clients, "").size(), 8);
    // A part of a phone number, spaces included, as typed.
    ASSERT_EQ(EtatVente::clientsFiltres(clients, "11 22").size(), 1);
    EXPECT_EQ(EtatVente::clientsFiltres(clients, "11 22").first().id, 20);
    // Spaces inside the text are not normalised, so the same digits typed together find nothing.
    EXPECT_TRUE(EtatVente::clientsFiltres(clients, "1122").isEmpty());
}

// The label drops the name when it is empty or the default one, and trims it otherwise.
TEST(TicketsAttente, ParkingEtReprise)
{
    EXPECT_EQ(ReglesTicketsAttente::libelle(QTime(9, 5), "  Awa  "), "Ticket 09:05 — Awa");
    EXPECT_EQ(ReglesTicketsAttente::libelle(QTime(9, 5), "Ordinaire"), "Ticket 09:05");
    EXPECT_EQ(ReglesTicketsAttente::libelle(QTime(9, 5), ""), "Ticket 09:05");

    PanierVente panier;
    // Quantity and price are per unit even for packs. The parked 500 differs from the product's
    // 6000 on purpose, so that a line repriced on resumption would show.
    panier.ajouter(produit(1, 6000, 0, 12), 24, 500, true, false); // 2 packs of 12
    panier.ajouter(produit(2, 400), 3, 400, false, false);
    const QDateTime quand(QDate(2026, 3, 5), QTime(9, 5));
    const TicketEnAttente t = ReglesTicketsAttente::ticket(panier, "credit", "Awa", quand);
    // The id is the parking time in milliseconds, times 1000, written as text.
    EXPECT_EQ(t.id, QString::number(quand.toMSecsSinceEpoch() * 1000));
    ASSERT_EQ(t.lignes.size(), 2);

    // Product 2 was deactivated since: dropped and counted.
    const TicketEnAttente relu = TicketEnAttente::fromJson(t.toJson());
    const ReglesTicketsAttente::Reprise r = ReglesTicketsAttente::reprendre(relu, {produit(1, 6000, 0, 12)});
    ASSERT_EQ(r.lignes.size(), 1);
    EXPECT_EQ(r.lignes.first().quantite, 24);
    EXPECT_TRUE(r.lignes.first().venteEnLot);
    // The line still stores 24 units; only the display divides by the pack size, 24 / 12 = 2.
    EXPECT_EQ(PanierVente::qteAffichee(r.lignes.first()), 2);
    EXPECT_EQ(r.lignes.first().prixUnitaire, 500); // the parked price
    EXPECT_EQ(r.ignores, 1);
    EXPECT_EQ(r.modePaiement, "credit");
    EXPECT_EQ(ReglesTicketsAttente::messageReprise(1), "Ticket repris — 1 produit(s) ignoré(s) (introuvables)");
    EXPECT_EQ(ReglesTicketsAttente::messageReprise(0), "Ticket repris");
}

} // namespace
