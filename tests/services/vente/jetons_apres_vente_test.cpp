#include "services/base/jetons_support.h"

#include "services/base/auth_service.h"
#include "services/vente/avoirs_service.h"
#include "services/clients/clients_service.h"
#include "services/base/jeton_operation.h"
#include "services/vente/retour_produit_service.h"

#include <functional>

namespace {

class JetonsApresVenteBd : public JetonsOperationBd {
protected:
    void SetUp() override
    {
        JetonsOperationBd::SetUp();
        viderApresVente();
        alignerCompte(caissier());
    }
    void TearDown() override
    {
        if (root) viderApresVente();
        JetonsOperationBd::TearDown();
    }
    void viderApresVente()
    {
        sql("DELETE FROM avoirs_paiements");
        sql("DELETE FROM avoirs");
        sql("DELETE FROM retour_produit");
        sql("DELETE FROM versements_client");
    }
    // The manager at the test's cash desk, with the client accounts' right.
    SessionAuth caissier() const
    {
        SessionAuth s;
        s.userId = gerant;
        s.permissions = {110};
        s.caisseId = caisseId;
        return s;
    }
};

// Client payments, returns and credit notes: with the COMMIT's answer lost the caller learns
// that the outcome is unknown; the write was recorded once; a retry with its token gives the
// recorded result back and writes nothing, even with the till locked since; another token
// records anew.
TEST_F(JetonsApresVenteBd, IssueInconnuePuisRejeuUnique)
{
    struct Cas {
        const char* nom;
        // The write through `base` under `jeton` (on another thread: no fixture helper): its
        // result, an id or 0 for "recorded".
        std::function<std::optional<int>(DatabaseService& base, const QString& jeton)> ecrire;
        // What the write changes, as one text.
        std::function<QString()> etat;
        // The id of the last row the write records.
        const char* dernierResultat;
    };
    const int alpha = produit("Alpha", 5, 500);
    const int awa = client("Awa", 10000);
    const int moussa = inserer("INSERT INTO avoirs (client_nom, montant, motif) VALUES ('Moussa', 5000, 'Retour')", {});
    const auto commeId = [](bool enregistre) { return enregistre ? std::optional(0) : std::nullopt; };
    const Cas cas[] = {
        {"versement client",
         [&](DatabaseService& base, const QString& jeton) {
             return commeId(ClientsService(base).saveVersement(caissier(), awa, "especes", "", 4000, jeton));
         },
         [&] { return QStringLiteral("%1|%2").arg(compter("versements_client")).arg(solde(awa)); },
         "SELECT MAX(id) FROM versements_client"},
        {"retour au compte",
         [&](DatabaseService& base, const QString& jeton) {
             StockProduit p;
             p.id = alpha;
             return commeId(RetourProduitService(base).saveRetour(caisseId, awa, QDateTime::currentDateTime(),
                                                                  {{p, 2, 500}}, "compte", "", jeton));
         },
         [&] {
             return QStringLiteral("%1|%2|%3|%4")
                 .arg(compter("retour_produit"))
                 .arg(stock(alpha))
                 .arg(solde(awa))
                 .arg(compter("mouvements_stock"));
         },
         "SELECT MAX(id) FROM retour_produit"},
        {"création d'avoir",
         [&](DatabaseService& base, const QString& jeton) -> std::optional<int> {
             const std::optional<Avoir> a =
                 AvoirsService(base).creerAvoir(caisseId, "Awa", gerant, "Geste", 1500, "", jeton);
             return a ? std::optional(a->id) : std::nullopt;
         },
         [&] { return QStringLiteral("%1").arg(compter("avoirs")); }, "SELECT MAX(id) FROM avoirs"},
        {"paiement d'avoir",
         [&](DatabaseService& base, const QString& jeton) {
             return commeId(AvoirsService(base).payerAvoir(moussa, caisseId, gerant, "especes", "", 500, jeton));
         },
         [&] {
             return QStringLiteral("%1|%2")
                 .arg(compter("avoirs_paiements"))
                 .arg(nombre("SELECT SUM(montant) FROM avoirs_paiements"));
         },
         "SELECT MAX(id) FROM avoirs_paiements"},
    };

    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString avant = c.etat();
        const qint64 jetons = compter("jetons_operation");
        const QString jeton = JetonOperation::nouveau();
        const std::optional<ErreurBd> erreur = couperPendantLeCommit([&] { c.ecrire(*parProxy, jeton); });
        ASSERT_TRUE(erreur.has_value());
        EXPECT_TRUE(erreur->issueInconnue());

        // The server went on with the COMMIT: recorded once, the token pointing to it.
        ASSERT_TRUE(attendre([&] { return compter("jetons_operation") == jetons + 1; }));
        const QString apres = c.etat();
        EXPECT_NE(apres, avant);
        EXPECT_EQ(nombre("SELECT resultat_id FROM jetons_operation WHERE jeton = :j", {{"j", jeton}}),
                  nombre(c.dernierResultat));

        // The retry, the till being closed meanwhile: the recorded result, nothing written.
        verrouillerLaCaisse();
        const std::optional<int> rejeu = c.ecrire(*db, jeton);
        ASSERT_TRUE(rejeu.has_value());
        if (*rejeu != 0) {
            EXPECT_EQ(*rejeu, int(nombre(c.dernierResultat)));
        }
        EXPECT_EQ(c.etat(), apres);
        EXPECT_EQ(compter("jetons_operation"), jetons + 1);
        // Another write meets the lock, then records anew once the till is free.
        EXPECT_THROW(c.ecrire(*db, JetonOperation::nouveau()), CaisseVerrouilleeException);
        sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL WHERE id = :id", {{"id", caisseId}});
        const std::optional<int> autre = c.ecrire(*db, JetonOperation::nouveau());
        ASSERT_TRUE(autre.has_value());
        if (*rejeu != 0) {
            EXPECT_NE(*autre, *rejeu);
        }
        EXPECT_NE(c.etat(), apres);
        EXPECT_EQ(compter("jetons_operation"), jetons + 2);
    }
    // Each kind keeps its own tokens: a payment's token does not create a credit note.
    const QString versement = valeur("SELECT jeton FROM jetons_operation WHERE type_operation = :t LIMIT 1",
                                     {{"t", JetonOperation::versementClient}})
                                  .value_or(QString());
    EXPECT_FALSE(AvoirsService(*db).creerAvoir(caisseId, "Awa", gerant, "Geste", 1500, "", versement).has_value());
}

// A new client whose COMMIT lost its answer: the form tries again with the same token and
// gets that client back; the account is opened once, with its debt once.
TEST_F(JetonsApresVenteBd, ClientCreeUneSeuleFois)
{
    ClientsService::ClientSaisi saisie;
    saisie.nom = QStringLiteral("ESSAI VENTE Nouveau");
    saisie.solde = 15000;
    saisie.jeton = JetonOperation::nouveau();
    const std::optional<ErreurBd> erreur =
        couperPendantLeCommit([&] { ClientsService(*parProxy).enregistrerClient(caissier(), saisie); });
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    ASSERT_TRUE(attendre([&] {
        return nombre("SELECT COUNT(*) FROM clients WHERE nom = 'ESSAI VENTE Nouveau'") == 1;
    }));

    const Client rejeu = ClientsService(*db).enregistrerClient(caissier(), saisie);
    EXPECT_EQ(lignes("SELECT id, solde FROM clients WHERE nom = 'ESSAI VENTE Nouveau'"),
              QStringList{QStringLiteral("%1|15000.00").arg(rejeu.id)});
    EXPECT_DOUBLE_EQ(rejeu.solde, 15000);
}

} // namespace
