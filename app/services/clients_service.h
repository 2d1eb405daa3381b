#pragma once

#include "models/client.h"
#include "models/folio_resume.h"
#include "models/versement_client.h"
#include "services/caisse_verrouillee_exception.h"
#include "services/database_service.h"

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

    // Active clients by name (every client with `avecInactifs`); empty on error.
    QList<Client> getClients(bool avecInactifs = false);
    // The reads of the screens: none on failure, so that a lost connection never reads as
    // "no client".
    std::optional<QList<Client>> lireClients(bool avecInactifs = false);
    std::optional<QList<VersementClient>> lireVersementsClient(int clientId);
    std::optional<QList<FolioResume>> lireFoliosClient(int clientId);

    // What the client form sends.
    struct ClientSaisi {
        std::optional<int> id; // none: a new client
        QString nom;
        QString telephone;
        QString adresse;
        QString typeClient;
        double solde = 0; // opening balance of a new client; the form's balance of an edit
        // The balance the form loaded (edit only): the stored balance is replaced only when
        // `solde` differs from it, and only while the stored one still equals it.
        std::optional<double> soldeCharge;
        QString jeton; // the operation token, kept by the form across its attempts
    };
    // Creates or updates a client in one transaction (code 110 of `session`). Answers the
    // stored client. Throws Erreur with the message to show when refused (no right, balance
    // changed meanwhile: "Le solde de ce client a changé entre-temps : rouvrez la fiche.",
    // client gone: "Ce client n'existe plus."), ErreurBd of nature IssueInconnue when the
    // COMMIT got no answer (retry with the same token).
    Client enregistrerClient(const SessionAuth& session, const ClientSaisi& saisie);
    // Deletes a client whose account is settled and that no sale (not cancelled) names
    // (code 110). Throws Erreur with the message to show when refused or failed.
    void retirerClient(const SessionAuth& session, int clientId);
    // A payment or refund at the session's cash desk by the session's user (code 110;
    // refused without a cash desk). Same answers as the other saveVersement.
    bool saveVersement(const SessionAuth& session, int clientId, const QString& mode, const QString& notes,
                       double montant, const QString& jeton);
    // Creates (no id) or updates a client; the balance is written as given. None on failure.
    std::optional<Client> saveClient(const QString& adresse, std::optional<int> id, const QString& nom,
                                     const QString& telephone, const QString& typeClient, double solde);
    bool supprimerClient(int clientId);
    // Newest first; empty on error.
    QList<VersementClient> getVersementsClient(int clientId);
    // The 30 most recent closed sales; empty on error.
    QList<FolioResume> getFoliosClient(int clientId);

    // A payment by the client (amount above 0) or a refund to the client (below 0): the row,
    // the balance lowered by the amount and, for an occasional client whose balance comes
    // within 0.01 of zero, the client's removal, in one transaction. Throws
    // CaisseVerrouilleeException while the desk is being closed, and ErreurBd of nature
    // IssueInconnue when the COMMIT got no answer (the payment may be recorded: retry with
    // the same token); false for an amount that is not a number, a client that does not
    // exist, a malformed token or any other failure. `jeton`: the operation token (empty for
    // a new one); a retry with a recorded token answers true and writes nothing.
    bool saveVersement(std::optional<int> caisseId, int clientId, const QString& mode, const QString& notes,
                       std::optional<int> utilisateurId, double montant, const QString& jeton = {});

    // The client of that name (trimmed, as the database compares), else a new occasional
    // client. On failure a client with id 0, which no stored client has.
    Client trouverOuCreerClient(const QString& nom, const QString& telephone);

private:
    DatabaseService& db_;
};
