#pragma once

#include "core/sql/connexion_sql.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The one way of writing the stock of the shop and of the warehouse outside the sales
// (inventories, receptions and their corrections, withdrawals, transfers, manual
// corrections): lock the products' rows, decide on the locked values, then write every
// change as a relative update with one journal row (`mouvements_stock`) whose before and
// after are the locked values followed change by change. The writes run inside the caller's
// transaction, on the connection it received, and throw on failure so that the whole
// transaction is rolled back. Sales keep their own guarded update
// (EcritureFolio::appliquerStock).
class EcritureStock {
public:
    // Which stock a change moves. The column is chosen here, never from text.
    enum class ColonneStock { boutique, magasin }; // stock_actuel, stock_magasin

    // A product's row as locked: both stocks (0 when NULL) and its name (none when NULL).
    struct EtatStock {
        std::optional<QString> nom;
        double boutique = 0;
        double magasin = 0;
        double& de(ColonneStock colonne) { return colonne == ColonneStock::magasin ? magasin : boutique; }
        double de(ColonneStock colonne) const { return colonne == ColonneStock::magasin ? magasin : boutique; }
    };

    // Locks the products' rows in id order (FOR UPDATE, until the transaction ends) and reads
    // them. Products that no longer exist are absent from the answer.
    static QHash<int, EtatStock> verrouillerStocks(ConnexionSql& c, QList<int> ids);

    // One change of one stock column and its journal row.
    struct ChangementStock {
        int boissonId = 0;
        ColonneStock colonne = ColonneStock::boutique;
        double variation = 0;             // added to the column (negative: taken away)
        bool versBoutique = false;        // a transfer: what leaves the column enters the shop stock
        std::optional<double> quantite;   // journalled quantity; none: |variation|
        QString type;                     // type_mouvement
        QString motif;
        std::optional<QString> origine;   // origine_stock, none: NULL
        std::optional<QString> reference;
        std::optional<int> retraitId;
        std::optional<int> createdBy;
        std::optional<QString> createdAt; // none: the time of insertion
    };
    struct ChangementEcrit {
        double avant = 0;
        double apres = 0;
        int mouvementId = 0; // its journal row
    };

    // Writes the changes, in the given order, on products locked by verrouillerStocks:
    // relative updates (one statement per 500 products) and the journal rows (one statement
    // per 500 rows). `etats` follows the changes, so that each change's before is the
    // column as the changes before it left it. A product absent from `etats` fails the
    // write. Variations are taken at the columns' four decimals.
    static QList<ChangementEcrit> ecrireStock(ConnexionSql& c, const QList<ChangementStock>& changements,
                                              QHash<int, EtatStock>& etats);

    // The opening stock of products that this very transaction has just inserted with that
    // stock already in their row (each change's `variation`, in its column): their journal
    // rows alone, before 0 and after the stock. No lock is taken: the insert holds the rows.
    static QList<ChangementEcrit> journaliserStockInitial(ConnexionSql& c, const QList<ChangementStock>& changements);

    // A quantity as the stock columns keep it (four decimals).
    static double quantiteStockee(double quantite);
};
