#pragma once

#include "models/client.h"
#include "models/folio_resume.h"
#include "models/versement_client.h"
#include "services/caisse/caisse_verrouillee_exception.h"
#include "services/base/database_service.h"

#include <QList>
#include <QString>

#include <optional>

struct SessionAuth;

// The client file and the client payments: clients listed, saved and deleted, a client's
// closed sales and payments, payments and refunds with their effect on the balance, and the
// occasional client found or created at a sale. Holds only the data connection it was
// built with.
class ClientsService {
public:
    explicit ClientsService(DatabaseService& db = DatabaseService::instance());

    // Active clients by name (every client with `avecInactifs`). A failed read throws
    // (AidesDonnees::lire), as every read of this service: a lost connection never reads as
    // "no client".
    QList<Client> getClients(bool avecInactifs = false);
    // One client as its row holds it now (its balance, for a sale screen that chose it);
    // none when the row is gone. A failed read throws.
    std::optional<Client> lireClient(int clientId);
    // Newest first.
    QList<VersementClient> getVersementsClient(int clientId);
    // The 30 most recent closed sales.
    QList<FolioResume> getFoliosClient(int clientId);

    // What the client form sends.
    struct ClientSaisi {
        std::optional<int> id; // none: a new client
        QString nom;
        QString telephone;
        QString adresse;
        QString typeClient; // empty: "standard"
        double solde = 0; // opening balance of a new client; the form's balance of an edit
        // The balance the form loaded, required for an edit (EditionSolde): the stored
        // balance is replaced only when `solde` differs from it, and only while the stored one
        // still equals it.
        std::optional<double> soldeCharge;
        QString jeton; // the operation token, kept by the form across its attempts
    };
    // The three writes below need code 110: on the session first, then on the acting
    // account's row, read in the write's own transaction (after its token) before anything is
    // written (AidesDonnees::autoriseEnBase); either refusal throws messageSansDroit().
    //
    // Creates or updates a client in one transaction (code 110 of `session`), its token
    // first. The balance typed is an entry of the account (`editions_solde_client`, by the
    // session's user): a new client's opening balance other than 0 as
    // EditionSolde::motifOuverture(), an edit that changes the balance as
    // EditionSolde::motifModification(), with the difference. Answers the stored client (a retry with a recorded token answers the client it
    // recorded, writing nothing). Throws Erreur with the message to show when refused (no
    // right, balance not a number, an edit without its loaded balance:
    // EditionSolde::messageSansSoldeCharge(), balance changed meanwhile: messageSoldeChange(),
    // client gone: messageClientDisparu()) or failed, ErreurBd of nature IssueInconnue when the
    // COMMIT got no answer (retry with the same token).
    Client enregistrerClient(const SessionAuth& session, const ClientSaisi& saisie);
    // Deletes a client whose account is settled and that nothing names (code 110), in one
    // transaction on the locked client row: no sale whatever its status
    // (messageVentesEnregistrees()), no payment or refund (messageVersementsEnregistres()), no
    // product return (messageRetoursEnregistres()) and no credit note made out to its name
    // (messageAvoirsEnregistres()); its balance entries go with it. A write that names the
    // client locks its row last (JetonOperation::enregistrerPourClient), so a deletion waits
    // for it and then finds it, or comes first. A client already gone counts as deleted. Throws Erreur with the message to show when refused or failed, ErreurBd of
    // nature IssueInconnue when the COMMIT got no answer.
    void retirerClient(const SessionAuth& session, int clientId);
    // A payment by the client (amount above 0) or a refund to the client (below 0) at the
    // session's cash desk by the session's user: the row and the balance lowered by the same
    // amount at the centime (`Montant`), in one transaction. The account stays whatever its
    // balance (an occasional client's too): the payment names it. Throws Erreur without code 110 or without a cash desk
    // (messageCaisseRequise()), CaisseVerrouilleeException while the desk is being closed,
    // and ErreurBd of nature IssueInconnue when the COMMIT got no answer (the payment may be
    // recorded: retry with the same token); Erreur naming the field for notes longer than
    // their column (ChampsVersementClient, in bytes), and the ErreurBd of a failure worded for
    // the user (ErreurBd::messagePourUtilisateur), among them a mode the till does not count
    // (EcritureSolde::refusModeVersement), nothing written; false for an amount that is
    // not a number, a client that does not exist, a malformed token or any other failure. `jeton`: the
    // operation token (empty for a new one); a retry with a recorded token answers true and
    // writes nothing.
    bool saveVersement(const SessionAuth& session, int clientId, const QString& mode, const QString& notes,
                       double montant, const QString& jeton = {});

    static QString messageSansDroit();
    static QString messageCaisseRequise();
    static QString messageSoldeChange();
    static QString messageClientDisparu();
    static QString messageCompteNonSolde();
    static QString messageVentesEnregistrees();
    static QString messageVersementsEnregistres();
    static QString messageRetoursEnregistres();
    static QString messageAvoirsEnregistres();

    // The client of that name (trimmed, as the database compares), else a new occasional
    // client. On failure a client with id 0, which no stored client has.
    Client trouverOuCreerClient(const QString& nom, const QString& telephone);
    // The same inside the caller's transaction (a sale that names its walk-in customer
    // creates it with the sale, never without it); throws to fail that transaction.
    static Client trouverOuCreerClient(ConnexionSql& connexion, const QString& nom, const QString& telephone);
    // The client of that name (trimmed), or none when there is none; reads only. Throws on
    // failure (the data layer's French message).
    std::optional<Client> trouverClient(const QString& nom);

private:
    // The payment on the session's cash desk, in its name (both checked by saveVersement).
    bool enregistrerVersement(const SessionAuth& session, int clientId, const QString& mode, const QString& notes,
                              double montant, const QString& jeton);

    DatabaseService& db_;
};
