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

// --- money a sale or a collection cannot account for ---------------------------------------

// The money of one call, the same for a direct sale and for the collection of a station's
// folio of the same total: 500 units, on the account of a client holding 1 000 of credit or
// on none.
struct Argent {
    const char* nom;
    bool client;
    double total;
    QString mode = QStringLiteral("cash");
    double recu = 0, especes = 0, carte = 0, mobile = 0, credit = 0, misDeCote = 0;
};

class ArgentInexpliqueBd : public CreditCompteBd {
protected:
    void SetUp() override
    {
        CreditCompteBd::SetUp();
        awa = client("Awa", -1000);
        posteId = poste("Poste 1");
    }

    VenteService::DonneesVente vente(const Argent& a, const QString& jeton)
    {
        VenteService::DonneesVente v;
        v.caisseId = caisseId;
        if (a.client) v.clientId = awa;
        v.lignes = {ligne(biere, a.total / 500, 500)};
        v.modeEcran = a.mode;
        v.montantRecu = a.recu;
        v.montantEspeces = a.especes;
        v.montantCarte = a.carte;
        v.montantMobile = a.mobile;
        v.soldeUtilise = a.credit;
        (a.client ? v.versCompte : v.avoirTropPercu) = a.misDeCote;
        v.avoirClientNom = QStringLiteral("Passant");
        v.jeton = jeton;
        return v;
    }

    // A station's folio of that total, pending at the desk.
    int envoi(const Argent& a)
    {
        VentePosteService::DonneesVenteEnAttente e;
        if (a.client) e.clientId = awa;
        e.lignes = {ligne(biere, a.total / 500, 500)};
        e.posteId = posteId;
        e.jeton = JetonOperation::nouveau();
        return VentePosteService(*db).creerVenteEnAttente(e).value_or(0);
    }

    static CaisseEncaissementService::DonneesEncaissement encaissement(int caisse, int folio, const Argent& a,
                                                                       const QString& jeton)
    {
        CaisseEncaissementService::DonneesEncaissement e;
        e.caisseId = caisse;
        e.folioId = folio;
        e.modeEcran = a.mode;
        e.montantRecu = a.recu;
        e.montantEspeces = a.especes;
        e.montantCarte = a.carte;
        e.montantMobile = a.mobile;
        e.soldeUtilise = a.credit;
        e.versCompte = a.misDeCote;
        e.clientNom = QStringLiteral("Passant");
        e.jeton = jeton;
        return e;
    }

    // The refusal worded for the user that `ecriture` threw, its no-break spaces as plain
    // ones; empty when it threw none.
    template <class Ecriture>
    static QString refusEcrit(Ecriture&& ecriture)
    {
        try {
            ecriture();
        } catch (const ErreurBd& e) {
            EXPECT_TRUE(e.messagePourUtilisateur()) << e.message().toStdString();
            return QString(e.message()).replace(QChar(0x00A0), QLatin1Char(' '));
        }
        return {};
    }

    qint64 jetons(const QString& jeton)
    {
        return nombre("SELECT COUNT(*) FROM jetons_operation WHERE jeton = :j", {{"j", jeton}});
    }

    int awa = 0;
    int posteId = 0;
};

// What the screen sends is taken as it comes: money that the sale or the collection cannot
// account for is refused with its reason, nothing written (no folio, no closing of the
// pending one, no payment row, no credit note, the balance as it was), and the token stays
// free: the same token records the sale once it is paid.
TEST_F(ArgentInexpliqueBd, ArgentInexpliqueRefuseAuComptoirEtALaCaisse)
{
    struct Cas {
        Argent argent;
        QString refus;
    };
    const QString insuffisant =
        QStringLiteral("Montant insuffisant : %1 reçus pour %2 à régler. Encaissez le reste, ou vendez à crédit à un "
                       "client.");
    const QList<Cas> cas{
        {{"500 de vente, 1 000 de crédit", true, 500, QStringLiteral("cash"), 0, 0, 0, 0, 1000},
         QStringLiteral("Le solde utilisé (1 000 FCFA) dépasse le total de la vente (500 FCFA).")},
        {{"1 000 de crédit sans client", false, 1000, QStringLiteral("cash"), 0, 0, 0, 0, 1000},
         QStringLiteral("Le solde d'un compte ne peut être utilisé que pour un client : choisissez le client.")},
        {{"1 000 en espèces, rien reçu", false, 1000}, insuffisant.arg("0 FCFA", "1 000 FCFA")},
        {{"un client, 400 reçus sans crédit", true, 1000, QStringLiteral("cash"), 400, 400},
         insuffisant.arg("400 FCFA", "1 000 FCFA")},
        {{"un centime de moins", false, 1000, QStringLiteral("cash"), 999.99, 999.99},
         insuffisant.arg("999,99 FCFA", "1 000 FCFA")},
        {{"la monnaie rendue d'un paiement mobile", false, 1000, QStringLiteral("cash"), 1500, 0, 0, 1500},
         QStringLiteral("La monnaie à rendre (500 FCFA) dépasse les espèces reçues (0 FCFA) : elle ne se rend qu'en "
                        "espèces.")},
        {{"des modes au-delà du reçu", false, 1000, QStringLiteral("cash"), 1000, 1000, 1000},
         QStringLiteral("La répartition par mode de paiement (2 000 FCFA) ne correspond pas au montant reçu "
                        "(1 000 FCFA).")},
        {{"mis en compte sans trop-perçu", true, 1000, QStringLiteral("cash"), 1000, 1000, 0, 0, 0, 500},
         QStringLiteral("Le montant mis de côté (500 FCFA) dépasse le trop-perçu (0 FCFA).")},
        {{"un avoir sans trop-perçu", false, 1000, QStringLiteral("cash"), 1000, 1000, 0, 0, 0, 300},
         QStringLiteral("Le montant mis de côté (300 FCFA) dépasse le trop-perçu (0 FCFA).")},
        {{"un crédit négatif", true, 1000, QStringLiteral("cash"), 1500, 1500, 0, 0, -500},
         QStringLiteral("Montant négatif refusé : solde utilisé.")},
    };
    VenteService ventes(*db);
    CaisseEncaissementService caisses(*db);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.argent.nom);
        Argent paye{c.argent.nom, c.argent.client, c.argent.total, QStringLiteral("cash"), c.argent.total};
        const double stockAvant = stock(biere);

        // The direct sale: nothing read or written.
        const QString jetonVente = JetonOperation::nouveau();
        const qint64 folios = compter("folios");
        EXPECT_EQ(refusEcrit([&] { ventes.saveVente(vente(c.argent, jetonVente)); }), c.refus);
        EXPECT_EQ(compter("folios"), folios);
        EXPECT_DOUBLE_EQ(stock(biere), stockAvant);
        EXPECT_EQ(jetons(jetonVente), 0);

        // The collection: refused against the folio read in its transaction, which stays
        // pending as the station sent it.
        const int folio = envoi(c.argent);
        ASSERT_GT(folio, 0);
        const QString jetonCaisse = JetonOperation::nouveau();
        EXPECT_EQ(refusEcrit([&] { caisses.encaisser(encaissement(caisseId, folio, c.argent, jetonCaisse)); }),
                  c.refus);
        EXPECT_EQ(lignes("SELECT statut, montant_paye + 0, mode_paiement IS NULL, solde_utilise + 0 FROM folios "
                         "WHERE id = :id", {{"id", folio}}),
                  QStringList{"en_attente|0.00|1|0.00"});
        EXPECT_EQ(jetons(jetonCaisse), 0);

        EXPECT_EQ(compter("paiements"), 0);
        EXPECT_EQ(compter("avoirs"), 0);
        EXPECT_DOUBLE_EQ(solde(awa), -1000);

        // Paid, with the same tokens: each recorded once.
        const std::optional<int> id = ventes.saveVente(vente(paye, jetonVente));
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(ventes.saveVente(vente(paye, jetonVente)), id);
        EXPECT_EQ(caisses.encaisser(encaissement(caisseId, folio, paye, jetonCaisse)), folio);
        EXPECT_EQ(statut(folio), "ferme");
        sql("DELETE FROM paiements");
    }
    EXPECT_DOUBLE_EQ(solde(awa), -1000);
}

// What the rule lets through, at the counter and at the desk alike: a credit sale with an
// advance, an account sale paid from the credit, an overpayment put on the account or kept
// as a walk-in's credit note, card and mobile paid exact, a split paid with change from cash.
TEST_F(ArgentInexpliqueBd, ArgentExpliqueEnregistre)
{
    struct Cas {
        Argent argent;
        double variation; // of the client's balance
        QStringList paiements; // mode|share
    };
    const QList<Cas> cas{
        {{"à crédit, 300 d'avance", true, 1000, QStringLiteral("credit"), 300, 300}, 700, {"especes|300.00"}},
        {{"payé du crédit du compte", true, 1000, QStringLiteral("cash"), 0, 0, 0, 0, 1000}, 1000, {}},
        {{"trop-perçu mis en compte", true, 1000, QStringLiteral("cash"), 1500, 1500, 0, 0, 0, 500}, -500,
         {"especes|1000.00"}},
        {{"avoir du client de passage", false, 1000, QStringLiteral("cash"), 1500, 1500, 0, 0, 0, 500}, 0,
         {"especes|1000.00"}},
        {{"carte exacte", false, 1000, QStringLiteral("cash"), 1000, 0, 1000}, 0, {"carte|1000.00"}},
        {{"mobile exact", true, 1000, QStringLiteral("cash"), 1000, 0, 0, 1000}, 0, {"mobile|1000.00"}},
        {{"carte et espèces, monnaie rendue", false, 1000, QStringLiteral("cash"), 1500, 1000, 500}, 0,
         {"especes|500.00", "carte|500.00"}},
    };
    VenteService ventes(*db);
    CaisseEncaissementService caisses(*db);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.argent.nom);
        for (const bool aLaCaisse : {false, true}) {
            SCOPED_TRACE(aLaCaisse ? "à la caisse" : "au comptoir");
            sql("UPDATE clients SET solde = -1000 WHERE id = :id", {{"id", awa}});
            const std::optional<int> id =
                aLaCaisse ? caisses.encaisser(encaissement(caisseId, envoi(c.argent), c.argent, JetonOperation::nouveau()))
                          : ventes.saveVente(vente(c.argent, JetonOperation::nouveau()));
            ASSERT_TRUE(id.has_value());
            EXPECT_DOUBLE_EQ(solde(awa), -1000 + c.variation);
            EXPECT_EQ(lignes("SELECT mode_reglement, montant_paye FROM paiements WHERE folio_id = :id ORDER BY id",
                             {{"id", *id}}),
                      c.paiements);
        }
    }
    EXPECT_EQ(compter("avoirs"), 2);
}

// A return refunds from the till or onto a client's account, and a client's payment comes in
// a mode the till counts: anything else is refused with its reason, nothing written.
TEST_F(ArgentInexpliqueBd, RetourEtVersementSansDestinationRefuses)
{
    RetourProduitService retours(*db);
    StockProduit p;
    p.id = biere;
    const auto retour = [&](std::optional<int> cli, const QString& mode, const QString& jeton) {
        return retours.saveRetour(caisseId, cli, QDateTime::currentDateTime(), {{p, 2, 500}}, mode, {}, jeton);
    };
    const QString jeton = JetonOperation::nouveau();
    EXPECT_EQ(refusEcrit([&] { retour(std::nullopt, QStringLiteral("compte"), jeton); }),
              QStringLiteral("Un remboursement sur compte demande un client : choisissez le client."));
    EXPECT_EQ(refusEcrit([&] { retour(awa, QStringLiteral("carte"), jeton); }),
              QStringLiteral("Mode de remboursement inconnu : « carte »."));
    EXPECT_EQ(compter("retour_produit"), 0);
    EXPECT_DOUBLE_EQ(stock(biere), 100);
    EXPECT_DOUBLE_EQ(solde(awa), -1000);
    EXPECT_EQ(jetons(jeton), 0);
    EXPECT_TRUE(retour(awa, QStringLiteral("compte"), jeton));
    EXPECT_DOUBLE_EQ(solde(awa), -2000);
    EXPECT_TRUE(retour(std::nullopt, QStringLiteral("especes"), JetonOperation::nouveau()));

    const int caissier = utilisateur("caissier", "Traoré", "caissier", {110});
    SessionAuth s;
    s.userId = caissier;
    s.role = QStringLiteral("caissier");
    s.permissions = {110};
    s.caisseId = caisseId;
    ClientsService clients(*db);
    EXPECT_EQ(refusEcrit([&] { clients.saveVersement(s, awa, QStringLiteral("credit"), {}, 500); }),
              QStringLiteral("Mode de paiement inconnu : « credit »."));
    EXPECT_EQ(compter("versements_client"), 0);
    EXPECT_DOUBLE_EQ(solde(awa), -2000);
    EXPECT_TRUE(clients.saveVersement(s, awa, QStringLiteral("mobile_money"), {}, 500));
    EXPECT_DOUBLE_EQ(solde(awa), -2500);
}

} // namespace
