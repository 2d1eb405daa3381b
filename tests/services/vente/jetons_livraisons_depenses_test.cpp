/*
 * Runs each write of deliveries, expenses, bank deposits and folio status changes through one loop
 * that loses the answer to its COMMIT and then repeats the write. A case first prepares its data
 * through the fixture or `db`, then writes through `parProxy`, where the cut happens. The loop
 * compares one row of state before the write, after it and after a retry made with the till
 * locked, then writes once more with a fresh token. The cases share `folio`, `ligneFolio` and
 * `banque`: `preparer` sets the ones its case needs and `ecrire` reads them, so the preparation
 * has to come first.
 */
#include "services/base/jetons_support.h"

#include "services/caisse/depenses_service.h"
#include "services/vente/historique_vente_service.h"
#include "services/base/jeton_operation.h"
#include "services/vente/livraison_service.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"
#include "services/caisse/versement_bancaire_service.h"

#include <functional>

namespace {

class JetonsLivraisonsDepensesBd : public JetonsOperationBd {
protected:
    // Empties the tables before the base prepares its own data, so rows left by an interrupted run
    // can't disturb it or the counts. TearDown mirrors the order.
    void SetUp() override
    {
        viderTables();
        JetonsOperationBd::SetUp();
    }
    void TearDown() override
    {
        JetonsOperationBd::TearDown();
        viderTables();
    }
    void viderTables()
    {
        // Opens its own root connection because it runs before the base SetUp and after the base
        // TearDown, when the fixture's connections can't be relied on.
        auto racine = ServeurTest::actuel().connexionRoot();
        // Rows that refer to others go first: delivery lines before deliveries, deposits before
        // banks. Four tables are emptied whole, while banks lose just the rows carrying the test
        // prefix.
        for (const char* sqlTexte :
             {"DELETE FROM livraison_lignes", "DELETE FROM livraisons", "DELETE FROM depenses",
              "DELETE FROM versements_bancaires", "DELETE FROM banques WHERE nom LIKE 'ESSAI VENTE %'"})
            racine->execute(QString::fromUtf8(sqlTexte));
    }
    void libererLaCaisse()
    {
        sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL WHERE id = :id", {{"id", caisseId}});
    }
};

// Every write of deliveries, expenses, deposits and status changes, with its commit left
// without answer: the caller hears "outcome unknown", the write is found recorded once, and
// a retry (the till locked meanwhile) gives the same answer and writes nothing. With tokens,
// the token points at the recorded row and another token records anew; a status change
// attempted again is still done, and nothing more is written.
TEST_F(JetonsLivraisonsDepensesBd, EcrituresAuCommitSansReponse)
{
    const int eau = produit("Eau", 10);
    const int cli = client("Awa", 0);
    SessionAuth session;
    session.userId = gerant;
    session.role = QStringLiteral("admin");
    session.caisseId = caisseId;
    alignerCompte(session);

    // The services under test write through `parProxy`, where the COMMIT can be cut. `postes`, on
    // `db`, puts pending sales in place without going through the cut.
    LivraisonService livraisons(*parProxy);
    // The lambda holds a copy of the session, so a later change to `session` would not reach this
    // service.
    DepensesService depenses(*parProxy, [session] { return session; });
    VersementBancaireService versements(*parProxy);
    HistoriqueVenteService historique(*parProxy);
    VentePosteService postesProxy(*parProxy);
    VentePosteService postes(*db);

    const int posteId = poste("Poste 1");
    // Captured by reference: the case table is built while these are still 0, and the lambdas read
    // the values set by `preparer` when they run.
    int folio = 0;
    int ligneFolio = 0;
    int banque = 0;
    const auto envoyer = [&](const QString& statutLivraison) {
        VentePosteService::DonneesVenteEnAttente envoi;
        envoi.lignes = {ligne(eau, 3, 500)};
        envoi.posteId = posteId;
        envoi.clientId = cli;
        envoi.statutLivraison = statutLivraison;
        // A missing id becomes 0, which the assertion below rejects. That assertion leaves this
        // lambda and not the test, hence the HasFatalFailure check in the loop.
        folio = postes.creerVenteEnAttente(envoi).value_or(0);
        ASSERT_NE(folio, 0);
    };
    const auto oui = [](bool r) { return r ? QStringLiteral("oui") : QStringLiteral("non"); };

    struct Cas {
        const char* nom;
        std::function<void()> preparer;
        // The status changes ignore the token: what makes their retry harmless is the status
        // already stored on the folio.
        std::function<QString(const QString& jeton)> ecrire; // the answer, in words
        // It can differ from the first answer, which is lost with the connection: a repeated
        // cancellation reports the sale as already cancelled.
        QString reponse;                                     // the answer of a retry
        const char* etat;  // what the write changes, as one row
        const char* table; // the token's table (its only row is the token's result); none: no token
    };
    const Cas cas[] = {
        {"livraison",
         [&] {
             // 6 units at 500 make 3000. Each delivery takes 2, so the cut write brings
             // `qte_livree` to 2 and the fresh token to 4, still within the 6 ordered. A line of 2
             // would leave nothing for the last write to record.
             folio = inserer("INSERT INTO folios (statut, statut_livraison, montant_total) "
                             "VALUES ('ferme', 'non_livre', 3000)",
                             {});
             ligneFolio = inserer("INSERT INTO folio_lignes (folio_id, boisson_id, description, quantite, qte_livree, "
                                  "prix_unitaire, montant) VALUES (:f, :p, 'Eau', 6, 0, 500, 3000)",
                                  {{"f", folio}, {"p", eau}});
         },
         [&](const QString& jeton) {
             return oui(livraisons.livrer(QStringLiteral("Sawadogo"), gerant, folio, {{ligneFolio, 2}}, jeton));
         },
         "oui",
         "SELECT (SELECT COUNT(*) FROM livraisons), (SELECT COUNT(*) FROM livraison_lignes), "
         "(SELECT SUM(qte_livree) FROM folio_lignes), (SELECT COUNT(*) FROM mouvements_stock), "
         "(SELECT stock_actuel FROM tarifs WHERE nom = 'ESSAI VENTE Eau')",
         "livraisons"},
        {"dépense de caisse", [] {},
         [&](const QString& jeton) {
             // The answer is a fixed word, so a failure shows through an exception or through the
             // state: one row totalling 2500 after the cut and the retry, two rows totalling 5000
             // after the fresh token.
             depenses.saveDepense(QStringLiteral("Kaba"), caisseId, gerant, QDate(2026, 3, 10), QStringLiteral("Glace"),
                                  2500, QStringLiteral("especes"), {}, {}, QStringLiteral("caisse"), jeton);
             return QStringLiteral("enregistrée");
         },
         "enregistrée", "SELECT COUNT(*), SUM(montant) FROM depenses", "depenses"},
        {"versement bancaire",
         [&] { banque = inserer("INSERT INTO banques (nom) VALUES ('ESSAI VENTE Banque')", {}); },
         [&](const QString& jeton) {
             const VersementBancaireService::Resultat r =
                 versements.saveVersement(banque, std::nullopt, gerant, QDateTime(QDate(2026, 3, 10), QTime(9, 0)),
                                          QStringLiteral("especes"), 50000, {}, QStringLiteral("REF-1"), jeton);
             // On refusal the service's message becomes the answer, so a failed comparison prints
             // the reason.
             return r.success ? QStringLiteral("enregistré") : r.message;
         },
         "enregistré", "SELECT COUNT(*), SUM(montant) FROM versements_bancaires", "versements_bancaires"},
        {"annulation d'une vente",
         [&] {
             // Saved through `db` so that a complete credit sale of 2 x 500 exists before the cut.
             // The state then follows the client's balance and the stock as well as the status,
             // which would reveal a cancellation applied twice.
             VenteService ventes(*db);
             VenteService::DonneesVente v;
             v.caisseId = caisseId;
             v.clientId = cli;
             v.modeEcran = QStringLiteral("credit");
             v.lignes = {ligne(eau, 2, 500)};
             folio = ventes.saveVente(v).value_or(0);
             ASSERT_NE(folio, 0);
         },
         [&](const QString&) {
             const ResultatAnnulation r = historique.annulerVente(folio);
             // `dejaAnnulee` is tested before `success`, so a repeat gives the message and not a
             // plain yes or no.
             return r.dejaAnnulee ? r.message.value_or(QString()) : oui(r.success);
         },
         "Cette vente est déjà annulée.",
         "SELECT (SELECT GROUP_CONCAT(statut ORDER BY id) FROM folios), "
         "(SELECT solde FROM clients WHERE nom = 'ESSAI VENTE Awa'), "
         "(SELECT stock_actuel FROM tarifs WHERE nom = 'ESSAI VENTE Eau'), (SELECT COUNT(*) FROM mouvements_stock)",
         nullptr},
        {"reprise d'une vente du poste", [&] { envoyer(QStringLiteral("livre")); },
         [&](const QString&) { return oui(postesProxy.reprendreVente(folio)); }, "oui",
         "SELECT GROUP_CONCAT(statut ORDER BY id) FROM folios", nullptr},
        {"annulation d'une vente du poste", [&] { envoyer(QStringLiteral("livre")); },
         [&](const QString&) { return oui(postesProxy.annulerVenteEnAttente(folio)); }, "oui",
         "SELECT (SELECT GROUP_CONCAT(statut ORDER BY id) FROM folios), "
         "(SELECT stock_actuel FROM tarifs WHERE nom = 'ESSAI VENTE Eau'), (SELECT COUNT(*) FROM mouvements_stock)",
         nullptr},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        libererLaCaisse();
        // Earlier cases move the stock of this shared product, so each case starts again from 10.
        sql("UPDATE tarifs SET stock_actuel = 10 WHERE id = :id", {{"id", eau}});
        sql("DELETE FROM jetons_operation");
        c.preparer();
        // A failed preparation leaves `folio` at 0, and going on would test a sale that doesn't
        // exist.
        if (HasFatalFailure()) return;
        const qint64 jetons = compter("jetons_operation"); // those of the preparation
        const auto etat = [&] { return lignes(c.etat); };
        // Taken after the preparation, so that the wait below reacts to the tested write alone.
        const QStringList avant = etat();
        const QString jeton = JetonOperation::nouveau();

        // An empty result means that no error reached the caller, in which case the cut was not
        // exercised and the rest of the loop would prove nothing.
        const std::optional<ErreurBd> erreur = couperPendantLeCommit([&] { c.ecrire(jeton); });
        ASSERT_TRUE(erreur.has_value());
        EXPECT_TRUE(erreur->issueInconnue());

        // The server went on with the COMMIT: recorded once, the token pointing at it.
        ASSERT_TRUE(attendre([&] { return etat() != avant; }));
        const QStringList enregistre = etat();
        if (c.table) {
            // The second query has no WHERE, so equality proves two things: the token holds the
            // right id, and the table has a single row. This relies on the tables being emptied in
            // SetUp and on each one serving a single case.
            EXPECT_EQ(lignes("SELECT resultat_id FROM jetons_operation WHERE jeton = :j", {{"j", jeton}}),
                      lignes((QByteArray("SELECT id FROM ") + c.table).constData()));
        }

        // The till went into its closing since: the retry still answers as done, writes nothing.
        verrouillerLaCaisse();
        // The retry uses the same service objects as the cut write, so they also have to work
        // again after losing their connection.
        EXPECT_EQ(c.ecrire(jeton), c.reponse);
        EXPECT_EQ(etat(), enregistre);
        // One more token than after the preparation for a write that has a table, none for a
        // status change. A retry that stored its token again would give two.
        EXPECT_EQ(compter("jetons_operation"), jetons + (c.table ? 1 : 0));

        // Another token records anew; without a token the status keeps it done.
        libererLaCaisse();
        // For a status change this is simply a third identical call, expected to answer like the
        // second and leave the row as it was.
        EXPECT_EQ(c.ecrire(JetonOperation::nouveau()), c.reponse);
        if (c.table) EXPECT_NE(etat(), enregistre);
        else EXPECT_EQ(etat(), enregistre);
    }
}

} // namespace
