#pragma once

#include "models/avoir.h"
#include "models/ligne_vente.h"
#include "models/vente_a_encaisser.h"
#include "services/caisse/caisse_verrouillee_exception.h"
#include "services/base/database_service.h"
#include "services/stock/stock_insuffisant_exception.h"
#include "services/vente/vente_poste_service.h"
#include "services/vente/vente_service.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The cash desk's side of the sale stations: the pending folios this desk may collect, a
// short advisory lock on one of them (10 minutes by the server's clock), and the collection
// itself, which claims the folio, corrects its delivery, moves the client's balance, writes
// the payments and closes it in one transaction. Cancelling and sending back go through the
// station service. Holds its data connection and that station service.
class CaisseEncaissementService {
public:
    explicit CaisseEncaissementService(DatabaseService& db = DatabaseService::instance());

    // Minutes during which a cashier's lock on a folio holds.
    static constexpr int dureeVerrouMinutes = 10;

    struct DonneesEncaissement {
        std::optional<int> caisseId;  // the user's cash desk: lock test, caisse_id
        std::optional<int> clientId;  // used only when the folio names no client
        // A walk-in customer named for a collection on credit, when the folio and `clientId`
        // name no client: found by name or created in the collection's own transaction, so
        // that a collection that fails leaves no client behind.
        std::optional<VenteService::DonneesVente::ClientPassage> clientPassage;
        int folioId = 0;
        // The folio's version as the desk shows it (VenteAEncaisser::version, with its lines,
        // total and client): a folio changed since is refused (FolioModifie). None only for a
        // caller that shows no folio; the desk always gives it.
        std::optional<int> version;
        QString modeEcran = QStringLiteral("cash"); // "cash" or "credit"
        std::optional<QString> statutLivraisonCorrige; // given when the cashier changed it
        double montantCarte = 0;
        double montantEspeces = 0;
        double montantMobile = 0;
        double montantRecu = 0;
        double remise = 0;
        double soldeUtilise = 0;
        // Money received beyond the net put aside for the client: on the client's account,
        // or for a walk-in client a credit note. At most the overpayment (amount received
        // minus the net due) plus one centime; ignored in credit mode.
        double versCompte = 0;
        QString clientNom;              // holder of a walk-in overpayment's credit note
        std::optional<int> createurId;  // the cashier, creator of that credit note
        // The operation token (JetonOperation), kept by the caller for every retry of this
        // collection; empty: the service makes one and the collection cannot be retried.
        QString jeton;
    };

    // A collection refused because the folio is no longer the one the desk showed: its seller
    // changed it (taken back, corrected and sent again) since the desk read it. Nothing was
    // written, the operation's token neither; the desk reads the folio again.
    class FolioModifie : public ErreurBd {
    public:
        FolioModifie() : ErreurBd(message(), Nature::Refus) {}
        static QString message()
        {
            return QStringLiteral("Cette vente a été modifiée au poste : vérifiez-la avant d'encaisser.");
        }
    };

    // A pending folio as the desk opens it: its row as listed and its lines, both of the
    // version the row gives.
    struct FolioOuvert {
        VenteAEncaisser vente;
        QList<LigneVente> lignes;
    };

    // Pending folios, oldest first. With the routing "choisie", only those aimed at this
    // desk or at none; any other routing lists them all. A failure is thrown.
    QList<VenteAEncaisser> getVentesEnAttente(std::optional<int> caisseId, const QString& routage);

    // Takes or renews the lock on a pending folio: {"success": true}, or false with a
    // "message" for the cashier (gone, already treated, or held by a colleague).
    QVariantMap selectionner(int folioId, int utilisateurId);
    // Releases the lock when this user holds it.
    void deselectionner(int folioId, int utilisateurId);

    QList<LigneVente> getLignesVente(int folioId);
    // The folio and its lines as they are now, of one version (read again while a station
    // rewrites it meanwhile); none when it is no longer pending. A failure is thrown.
    std::optional<FolioOuvert> ouvrirVente(int folioId);
    // VentePosteService::annulerVenteEnAttente and reprendreVente: true also when found done
    // already; ErreurBd of nature IssueInconnue passes through.
    bool annuler(int folioId);
    bool renvoyerAuVendeur(int folioId);

    // A recorded collection: the folio, and the credit note made of a walk-in client's
    // overpayment (none without one). `avoirId` is given even when reading the credit note
    // back failed.
    struct ResultatEncaissement {
        int folioId = 0;
        std::optional<int> avoirId;
        std::optional<Avoir> avoir;
    };

    // Collects the folio and returns its id; when the token was already recorded, returns
    // that collection's folio and writes nothing (before any lock or stock test). None when
    // it is no longer pending (another desk or its seller came first), no cash desk, an
    // amount that is not finite, an
    // amount put aside that is negative, an invalid token, or on any failure, with nothing
    // written. Money the collection cannot account for against the folio as read in its
    // transaction (EcritureFolio::refusReglement: credit used beyond the total or without a
    // client, a credit collection without client account, too little received, more put aside than the overpayment, change from
    // anything but cash…) throws ErreurBd of nature Refus with the reason for the cashier,
    // nothing written, the token not recorded. A walk-in client's overpayment put aside becomes a
    // credit note in the same transaction, so the collection never goes without it. Throws CaisseVerrouilleeException when the desk
    // is being closed, StockInsuffisantException when a switch to delivered finds too little
    // stock, and ErreurBd of nature IssueInconnue when the COMMIT got no answer (the
    // collection may be recorded: retry with the same token), or worded for the user
    // (ErreurBd::messagePourUtilisateur: nothing written), among them
    // CreditInsuffisantException when the account credit used is more than the client's
    // account holds at the write.
    std::optional<int> encaisser(const DonneesEncaissement& encaissement);
    // The same collection, with its credit note; a retry with a recorded token gives back
    // the credit note of that collection.
    std::optional<ResultatEncaissement> encaisserAvecAvoir(const DonneesEncaissement& encaissement);

private:
    DatabaseService& db_;
    VentePosteService _posteService;
};
