#pragma once

#include "models/client.h"
#include "models/stock_produit.h"
#include "services/caisse/caisse_verrouillee_exception.h"
#include "services/base/database_service.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One line of a return basket: only the product's id is used.
struct LigneRetour {
    StockProduit produit;
    double quantite = 0;
    double prixUnitaire = 0; // FCFA refunded per unit
};

// Products brought back to the counter: one row per product with its refund (the price and
// the line's amount at the centime, `Montant`), the products back into the shop stock with a
// movement each, and for a refund on account the client's balance lowered by the sum of the
// rows' amounts, in one transaction. Holds only the data connection it was
// built with.
class RetourProduitService {
public:
    explicit RetourProduitService(DatabaseService& db = DatabaseService::instance());

    QList<StockProduit> getProduits(); // active products by name; a failure is thrown
    QList<Client> getClients();        // active clients by name; a failure is thrown

    // Records the return. False for an empty basket, a line whose quantity is not above 0 or
    // whose price is below 0 (or either not a number), and on failure: nothing is written.
    // Throws CaisseVerrouilleeException while the desk is being closed, and ErreurBd of
    // nature IssueInconnue when the COMMIT got no answer (the return may be recorded: retry
    // with the same token). `mode` "especes" is paid from the till; "compte" with a client
    // lowers the client's balance; any other mode, or "compte" without a client, throws
    // ErreurBd of nature Refus worded for the user (EcritureFolio::refusRemboursement),
    // nothing written. `moment`, the date chosen on the screen, is the row's
    // `created_at` (lists, documents); the till counts the row by `enregistre_le`, the
    // server's time of the write. `jeton`: the operation token (empty for a new one; false
    // when malformed); a retry with a recorded token answers true and writes nothing.
    bool saveRetour(std::optional<int> caisseId, std::optional<int> clientId, const QDateTime& moment,
                    const QList<LigneRetour>& lignes, const QString& mode, const QString& notes,
                    const QString& jeton = {});

private:
    DatabaseService& db_;
};
