#pragma once

#include "models/ligne_vente.h"
#include "core/sql/connexion_sql.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The money kept per payment mode once the change is given back.
struct RepartitionNette {
    double carte = 0;
    double especes = 0;
    double mobile = 0;
};

// The rules that every sale writes by: amounts, stored payment mode, lines, guarded stock
// changes and their movements, payment rows (a client's balance: EcritureSolde). The writing
// functions run inside the caller's transaction, on the connection it received, and throw on
// failure so that the whole transaction is rolled back.
class EcritureFolio {
public:
    // --- amounts ---------------------------------------------------------------------

    // Every amount here is at the centime (`Montant`), as the folio's columns keep it: the
    // gross total is the sum of the lines' amounts each at the centime.
    static double totalBrut(const QList<LigneVente>& lignes);
    // The gross total minus the discount, held within [0, gross total].
    static double totalApresRemise(double brut, double remise);
    // The total minus the account credit used, held within [0, total].
    static double netDu(double total, double soldeUtilise);
    // The change given back: what was received beyond the net due and what was kept (put on
    // the account, or a walk-in's credit note), at least 0. The checkout shows and prints it;
    // a reprint reads it again from the folio.
    static double rendu(double recu, double netDu, double misDeCote);
    // "credit" in credit mode; else the modes given above 0 (especes, mobile, carte):
    // none → "especes", one → that mode, several → "mixte".
    static QString modePaiementStocke(const QString& modeEcran, double carte, double especes, double mobile);
    // What the client's balance moves by for a closed sale with a client: the unpaid part
    // in credit mode, plus the account credit used, minus what is put on account.
    static double variationSolde(const QString& modeEcran, double netDu, double recu,
                                 double soldeUtilise, double versCompte);
    // "F#<id>", the reference of a folio's stock movements.
    static QString reference(int folioId);

    // Why a cart cannot be written, or none: a line whose quantity is not above 0 once
    // rounded to the four decimals that are stored (0.00004 would be stored as 0), or whose
    // quantity or unit price is not a finite number.
    static std::optional<QString> refusLignes(const QList<LigneVente>& lignes);

    // What a sale or a collection says of its money, for the rule below.
    struct Reglement {
        double total = 0;        // the total after discount
        double soldeUtilise = 0; // account credit applied
        double recu = 0;         // all money received, change included
        double carte = 0;        // the parts of `recu` per mode, as entered (all 0: all cash)
        double especes = 0;
        double mobile = 0;
        double misDeCote = 0;    // kept out of the change: on the account, or a walk-in's credit note
        bool aCredit = false;    // screen mode "credit": the rest is owed
        bool avecClient = false; // an account the write goes to
    };
    // Why that money cannot be recorded, worded for the cashier, or none. Each write that
    // takes money for a sale asks it, whatever its screen checked: no amount below 0; the
    // parts per mode add up to the amount received (a centime apart); account credit only
    // with a client, and at most the total (at most what the account holds is checked on its
    // row read locked, EcritureSolde::ajusterSolde); a sale on credit only with a client; otherwise the
    // amount received plus the credit used covers the total; what is kept aside comes out
    // of what was received beyond the net due; and the change is given from cash only.
    // Thrown by AidesDonnees::exiger.
    static std::optional<QString> refusReglement(const Reglement& reglement);
    // Why a return cannot refund its money, or none: paid from the till ("especes") or put
    // on a client's account ("compte"), which needs the client.
    static std::optional<QString> refusRemboursement(const QString& mode, bool avecClient);

    // --- writes ----------------------------------------------------------------------

    // The folio's lines, in cart order, in one statement. `livre`: qte_livree = quantity.
    static void insererLignes(ConnexionSql& c, int folioId, const QList<LigneVente>& lignes, bool livre);

    // A change of a product's shop stock: `rendre` comes back, `prendre` leaves.
    struct VariationStock {
        int boissonId = 0;
        QString nom; // shown when the product row no longer exists
        double rendre = 0;
        double prendre = 0;
    };
    // Applies the changes, added up per product: the products' rows are locked in id
    // order (so that two sales never wait on each other crosswise), then changed by one
    // statement. Taken one by one in the given order, each change that takes something
    // must find enough stock left by the changes before it, unless the product may be sold
    // without stock; otherwise StockInsuffisantException with `messageInsuffisant(name)` for
    // the first change that does not. A product row that no longer exists cannot give
    // anything (same exception); what comes back to it is dropped.
    static void appliquerStock(ConnexionSql& c, const QList<VariationStock>& variations,
                               const std::function<QString(const QString& nom)>& messageInsuffisant);

    struct Mouvement {
        int boissonId = 0;
        QString type; // "entree" or "sortie"
        double quantite = 0;
        QString motif;
        QString reference;
    };
    // The stock journal rows, in the given order, in one statement.
    static void insererMouvements(ConnexionSql& c, const QList<Mouvement>& mouvements);

    // One payment row per mode whose share is above 0 (especes, mobile, carte), each with
    // the folio's total after discount as `montant`.
    static void insererPaiements(ConnexionSql& c, int folioId, double total, const RepartitionNette& parts);
};
