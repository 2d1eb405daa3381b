#pragma once

#include "models/client.h"
#include "models/folio_resume.h"
#include "models/versement_client.h"
#include "services/caisse_verrouillee_exception.h"
#include "services/database_service.h"

#include <QList>
#include <QString>

#include <optional>

// The client file and the client payments: clients listed, saved and deleted, a client's
// closed sales and payments, payments and refunds with their effect on the balance, and the
// occasional client found or created at a sale. Holds only the data connection it was
// built with.
class ClientsService {
public:
    explicit ClientsService(DatabaseService& db = DatabaseService::instance());

    // Active clients by name (every client with `avecInactifs`); empty on error.
    QList<Client> getClients(bool avecInactifs = false);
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
