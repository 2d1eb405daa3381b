/*
 * Reads and writes the client records, their payments and their balances. The older operations log
 * a failure and answer with an empty list, none or false; the screens' operations at the end call
 * them and, for saving and deleting a client, turn that answer into an Erreur to show. A positive
 * balance is what the client owes, so a payment is subtracted from it. Recording a payment is the
 * one operation here that groups several statements in a transaction, tied to an operation token
 * so that a retry does not count the money twice.
 */
#include "services/clients_service.h"

#include "services/aides_donnees.h"
#include "services/auth_service.h"
#include "services/caisse_service.h"
#include "services/jeton_operation.h"

#include <cmath>

namespace {

using AidesDonnees::entierOuNul;
using AidesDonnees::journaliser;
using AidesDonnees::proteger;
// Texts are stored as given; a null QString would reach the database as NULL.
using AidesDonnees::texte;

constexpr const char* source = "ClientsService";

// Runs a read and converts each row through T::fromJson. The conversion takes place inside the
// guarded call too, so a failure on a later row gives the empty list, not the rows converted
// before it.
template <class T>
QList<T> lister(DatabaseService& db, const char* operation, const QString& sql, const ParametresSql& p = {})
{
    return proteger(source, operation, QList<T>(), [&] {
        QList<T> liste;
        for (const LigneSql& ligne : db.query(sql, p).rows) liste.append(T::fromJson(ligne));
        return liste;
    });
}

} // namespace

ClientsService::ClientsService(DatabaseService& db) : db_(db) {}

QList<Client> ClientsService::getClients(bool avecInactifs)
{
    return lister<Client>(db_, "getClients", QStringLiteral("SELECT * FROM clients %1 ORDER BY nom, prenom")
                                   .arg(avecInactifs ? QString() : QStringLiteral("WHERE actif = 1")));
}

// The client answered is built from the trimmed arguments and is not read back from the table.
std::optional<Client> ClientsService::saveClient(const QString& adresse, std::optional<int> id, const QString& nom,
                                                 const QString& telephone, const QString& typeClient, double solde)
{
    // NaN and infinity are turned away before any statement is sent.
    if (!std::isfinite(solde)) {
        journaliser(source, "saveClient", QStringLiteral("solde invalide"));
        return std::nullopt;
    }
    Client c;
    c.nom = nom.trimmed();
    c.prenom = QStringLiteral("");
    c.telephone = telephone.trimmed();
    c.adresse = adresse.trimmed();
    c.type_client = typeClient;
    c.solde = solde;
    c.actif = true;
    const ParametresSql p{{QStringLiteral("nom"), texte(c.nom)},
                          {QStringLiteral("tel"), texte(c.telephone)},
                          {QStringLiteral("adresse"), texte(c.adresse)},
                          {QStringLiteral("type"), texte(c.type_client)},
                          {QStringLiteral("solde"), solde}};
    return proteger(source, "saveClient", std::optional<Client>(), [&]() -> std::optional<Client> {
        if (!id) {
            const ResultatSql r = db_.query(
                QStringLiteral("INSERT INTO clients (nom, prenom, telephone, adresse, type_client, solde) "
                               "VALUES (:nom, '', :tel, :adresse, :type, :solde)"),
                p);
            // No stored client has id 0, so an insert that reports no new id is answered as a
            // failure.
            if (r.lastInsertID == 0) return std::nullopt;
            c.id = int(r.lastInsertID);
            return c;
        }
        // The shared parameters are copied because only the update has an :id to bind.
        ParametresSql pm = p;
        pm.insert(QStringLiteral("id"), *id);
        db_.query(QStringLiteral("UPDATE clients SET nom = :nom, telephone = :tel, adresse = :adresse, "
                                 "type_client = :type, solde = :solde, updated_at = NOW() WHERE id = :id"),
                  pm);
        c.id = *id;
        return c;
    });
}

bool ClientsService::supprimerClient(int clientId)
{
    return proteger(source, "supprimerClient", false, [&] {
        db_.query(QStringLiteral("DELETE FROM clients WHERE id = :id"), {{QStringLiteral("id"), clientId}});
        return true;
    });
}

QList<VersementClient> ClientsService::getVersementsClient(int clientId)
{
    return lister<VersementClient>(
        db_, "getVersementsClient",
        QStringLiteral("SELECT id, client_id, montant, mode_paiement, notes, created_at FROM versements_client "
                       "WHERE client_id = :id ORDER BY created_at DESC, id DESC"),
        {{QStringLiteral("id"), clientId}});
}

// The id settles the order of sales created at the same instant, so the cut at 30 keeps the same
// rows from one read to the next.
QList<FolioResume> ClientsService::getFoliosClient(int clientId)
{
    return lister<FolioResume>(
        db_, "getFoliosClient",
        QStringLiteral("SELECT id, montant_total, montant_paye, mode_paiement, statut, created_at FROM folios "
                       "WHERE client_id = :id AND statut = 'ferme' ORDER BY created_at DESC, id DESC LIMIT 30"),
        {{QStringLiteral("id"), clientId}});
}

// Works in a fixed order inside one transaction: token, cash desk, balance, payment row, removal
// of a settled occasional client, then the token's result. The sign of `montant` carries the
// direction: from a balance of 5000, a payment of 3000 leaves 2000, while a refund of -3000 gives
// 8000.
bool ClientsService::saveVersement(std::optional<int> caisseId, int clientId, const QString& mode,
                                   const QString& notes, std::optional<int> utilisateurId, double montant,
                                   const QString& jetonAppelant)
{
    if (!std::isfinite(montant)) {
        journaliser(source, "saveVersement", QStringLiteral("montant invalide"));
        return false;
    }
    // Settled before the transaction opens, so a token that is refused costs no database write.
    const std::optional<QString> jeton = JetonOperation::pour(jetonAppelant, "saveVersement");
    if (!jeton) return false;
    try {
        db_.transaction([&](ConnexionSql& c) {
            // A retry of a payment already recorded writes nothing, whatever the till says now.
            if (JetonOperation::reserver(c, *jeton, JetonOperation::versementClient)) return;
            // Runs on the transaction's own connection; a refusal leaves by exception, so nothing
            // done so far is kept.
            CaisseService::exigerCaisseLibre(c, caisseId);
            const ParametresSql id{{QStringLiteral("id"), clientId}};
            // The balance first: a client that does not exist stops the payment before any
            // row records money against no account.
            const ResultatSql solde = c.execute(
                QStringLiteral("UPDATE clients SET solde = solde - :montant, updated_at = NOW() WHERE id = :id"),
                {{QStringLiteral("montant"), montant}, {QStringLiteral("id"), clientId}});
            // Throwing, where a plain return would commit, undoes the token's reservation as well,
            // so the same token can serve again.
            if (solde.affectedRows == 0)
                throw RienAEnregistrer(
                    QStringLiteral("Client introuvable (%1) : le versement n'est pas enregistré.").arg(clientId));
            const ResultatSql versement = c.execute(
                QStringLiteral("INSERT INTO versements_client (client_id, montant, mode_paiement, notes, cree_par, "
                               "caisse_id) VALUES (:id, :montant, :mode, :notes, :user, :caisse)"),
                {{QStringLiteral("id"), clientId},
                 {QStringLiteral("montant"), montant},
                 {QStringLiteral("mode"), texte(mode)},
                 {QStringLiteral("notes"), texte(notes)},
                 {QStringLiteral("user"), entierOuNul(utilisateurId)},
                 {QStringLiteral("caisse"), entierOuNul(caisseId)}});
            // Reads the balance as the update above has just left it: 5000 owed and 5000 paid
            // gives 0, and an 'ordinaire' client is removed; with 3000 paid, 2000 remains and the
            // row stays. ABS covers a credit as well as a debt, and the margin absorbs a remainder
            // under a centime. It must come after the balance update, which needs the row.
            c.execute(QStringLiteral("DELETE FROM clients WHERE id = :id AND type_client = 'ordinaire' "
                                     "AND ABS(solde) < 0.01"),
                      id);
            // Tied to the payment's id in the same transaction, so the token and the payment are
            // committed together or not at all.
            JetonOperation::enregistrer(c, *jeton, int(versement.lastInsertID));
        });
        // Also reached when the token was already recorded and the transaction body returned
        // early: the retry is told that the payment stands.
        return true;
    } catch (const CaisseVerrouilleeException&) {
        // Passed on as it is, so that the caller can tell a desk being closed from an ordinary
        // failure.
        throw;
    } catch (const ErreurBd& e) {
        journaliser(source, "saveVersement", e.message());
        // The payment may have been committed. Answering false would say that nothing was
        // recorded, and the same money entered again under a new token would count twice.
        if (e.issueInconnue()) throw;
    } catch (const std::exception& e) {
        journaliser(source, "saveVersement", messageErreur(e));
    }
    return false;
}

// Looks the client up by name alone; the telephone serves only when a new client is created.
Client ClientsService::trouverOuCreerClient(const QString& nom, const QString& telephone)
{
    const QString n = nom.trimmed();
    const QString t = telephone.trimmed();
    try {
        // Several clients may share a name: the lowest id wins, so repeated sales under that name
        // go to the same account.
        const ResultatSql trouve = db_.query(QStringLiteral("SELECT * FROM clients WHERE nom = :nom ORDER BY id LIMIT 1"),
                                             {{QStringLiteral("nom"), n}});
        // The stored row is answered untouched, with its own telephone even when the one given
        // differs.
        if (!trouve.rows.isEmpty()) return Client::fromJson(trouve.rows.first());
        const ResultatSql cree = db_.query(
            QStringLiteral("INSERT INTO clients (nom, prenom, telephone, adresse, type_client, solde) "
                           "VALUES (:nom, '', :tel, '', 'ordinaire', 0)"),
            {{QStringLiteral("nom"), n}, {QStringLiteral("tel"), t}});
        Client c;
        c.id = int(cree.lastInsertID);
        c.nom = n;
        c.telephone = t;
        c.type_client = QStringLiteral("ordinaire");
        c.solde = 0;
        c.actif = true;
        return c;
    } catch (const std::exception& e) {
        journaliser(source, "trouverOuCreerClient", messageErreur(e));
    }
    // Reached only after an exception, since both outcomes of the try block return. The name and
    // telephone are kept for the caller, which must test the id before using this client.
    Client echec;
    echec.id = 0;
    echec.nom = n;
    echec.telephone = t;
    return echec;
}

// ---- the screens' operations (first versions, over the older ones) ----

std::optional<QList<Client>> ClientsService::lireClients(bool avecInactifs) { return getClients(avecInactifs); }
std::optional<QList<VersementClient>> ClientsService::lireVersementsClient(int clientId)
{
    return getVersementsClient(clientId);
}
std::optional<QList<FolioResume>> ClientsService::lireFoliosClient(int clientId) { return getFoliosClient(clientId); }

Client ClientsService::enregistrerClient(const SessionAuth&, const ClientSaisi& s)
{
    const std::optional<Client> client = saveClient(s.adresse, s.id, s.nom, s.telephone, s.typeClient, s.solde);
    if (!client) throw Erreur(QStringLiteral("Erreur lors de l'enregistrement"));
    return *client;
}

void ClientsService::retirerClient(const SessionAuth&, int clientId)
{
    if (!supprimerClient(clientId)) throw Erreur(QStringLiteral("Erreur lors de la suppression"));
}

// The desk and the user come from the session, not from the screen. The answer and the exceptions
// of the other overload pass through unchanged, the unknown COMMIT outcome included.
bool ClientsService::saveVersement(const SessionAuth& session, int clientId, const QString& mode, const QString& notes,
                                   double montant, const QString& jeton)
{
    return saveVersement(session.caisseId, clientId, mode, notes, session.userId, montant, jeton);
}
