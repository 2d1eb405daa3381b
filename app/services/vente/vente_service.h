#pragma once

#include "models/ligne_vente.h"
#include "models/stock_produit.h"
#include "services/caisse/caisse_verrouillee_exception.h"
#include "services/clients/credit_insuffisant_exception.h"
#include "services/base/database_service.h"
#include "services/vente/ecriture_folio.h"
#include "services/stock/stock_insuffisant_exception.h"

#include <QList>
#include <QString>

#include <optional>

// A sale made and paid on the same computer: the cart, the money received per mode, the
// discount, the client's account and the delivery status become one closed folio with its
// lines, stock decreases and movements, balance change and payment rows, in one
// transaction. Holds only the data connection it was built with.
class VenteService {
public:
    explicit VenteService(DatabaseService& db = DatabaseService::instance());

    // What the sale screen hands over, by name.
    struct DonneesVente {
        std::optional<int> caisseId;       // the user's cash desk: lock test, caisse_id
        std::optional<int> clientId;       // the client account; none for a walk-in sale
        QList<LigneVente> lignes;          // the cart
        QString modeEcran = QStringLiteral("cash");            // "cash" or "credit"
        QString statutLivraison = QStringLiteral("livre");     // "livre" or "non_livre"
        double montantCarte = 0;
        double montantEspeces = 0;
        double montantMobile = 0;
        double montantRecu = 0;            // all money received, change included
        double remise = 0;
        double soldeUtilise = 0;           // client credit on account applied
        std::optional<int> utilisateurId;  // the seller (cree_par)
        double versCompte = 0;             // money received put on the client's account
        // The operation token (JetonOperation): made once by the caller for this sale and
        // given again, unchanged, to every retry while the cart and amounts stay the same.
        // Empty: the service makes one, and the sale cannot be safely retried.
        QString jeton;
        // A walk-in customer's overpayment kept as a credit note for `avoirClientNom`,
        // written in the sale's own transaction with the reason motifTropPercu(folio) and the
        // folio's id (`avoirs.folio_id`, by which it is found again): the sale never commits
        // without it. 0: none; ignored for a sale on a client account.
        double avoirTropPercu = 0;
        QString avoirClientNom;
        // A walk-in customer named for a sale on credit or not delivered, when `clientId` is
        // none: found by name or created in the sale's own transaction, so that a sale that
        // fails leaves no client behind. The sale then goes on that client's account.
        struct ClientPassage {
            QString nom;
            QString telephone;
        };
        std::optional<ClientPassage> clientPassage;
    };

    // "Trop perçu — vente N°<id>": the reason of the overpayment credit note of a sale or a
    // collection (text for people; the note is found by its `folio_id`).
    static QString motifTropPercu(int folioId);

    // Every active product, by name. A failed read throws (AidesDonnees::lire).
    QList<StockProduit> getProduits();

    // Records the sale and returns the new folio's id. When the token was already recorded,
    // returns that sale's folio id and writes nothing (before any lock or stock test).
    // Throws CaisseVerrouilleeException when the desk is being closed and
    // StockInsuffisantException when a delivered line finds too little stock; nothing is
    // written then. Throws ErreurBd of nature IssueInconnue when the COMMIT got no answer:
    // the sale may be recorded, and a retry with the same token tells. None for an empty
    // cart, a line whose quantity is not above 0 (at four decimals) or not finite, an amount
    // that is not finite, an invalid token, or any other failure, with nothing written.
    // Money the sale cannot account for (EcritureFolio::refusReglement: credit used beyond
    // the total or without a client, a credit sale without a client, too little received,
    // change from anything but cash…) throws ErreurBd of nature Refus with the reason for the
    // cashier, before anything is read or written. A failure worded for the cashier throws its ErreurBd
    // (ErreurBd::messagePourUtilisateur: a value a column cannot hold, naming the field; the
    // restore's refusal; a lost connection; another station's lock held too long), with
    // nothing written. Account credit used beyond what the client's account holds at the
    // write throws CreditInsuffisantException (an ErreurBd worded for the cashier), nothing
    // written: a refusal that comes after the token's row, so the token was not recorded.
    std::optional<int> saveVente(const DonneesVente& vente);

    // The shares of the money received that each mode keeps once the change is given back:
    // the change comes from cash first, then mobile, then card. When the three amounts are
    // all 0, cash takes the whole amount received. Throws std::invalid_argument for a
    // negative amount.
    static RepartitionNette repartitionNette(double carte, double especes, double mobile,
                                             double recu, double netDu);

private:
    DatabaseService& db_;
};
