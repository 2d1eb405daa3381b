#pragma once

#include "models/ligne_vente.h"
#include "models/stock_produit.h"
#include "models/vente_en_attente.h"
#include "services/base/database_service.h"
#include "services/vente/ecriture_folio.h"
#include "services/stock/stock_insuffisant_exception.h"

#include <QList>
#include <QString>

#include <optional>

// The data side of a sale station: it sends carts to the cash desks as pending folios
// (with their lines and stock effects), lists its own pending and returned folios, takes
// one back, resends it corrected, and cancels one with its stock given back. Every change
// of a folio's status names the status it expects, so that of a station and a cash desk
// acting on the same folio at once exactly one wins. Holds only its data connection.
class VentePosteService {
public:
    explicit VentePosteService(DatabaseService& db = DatabaseService::instance());

    struct DonneesVenteEnAttente {
        std::optional<int> caisseCibleId; // the desk chosen on the station; none = any desk
        std::optional<int> clientId;
        QString clientNom; // typed for a client without account; empty → NULL
        QString clientTel;
        QList<LigneVente> lignes;
        int posteId = 0; // this computer's work station
        QString statutLivraison = QStringLiteral("livre"); // "livre" or "non_livre"
        std::optional<int> utilisateurId;
        // The send's operation token (JetonOperation::nouveau), made once by the station and
        // given again, unchanged, to every retry of the same cart. Empty: the service makes
        // one, and the send cannot be safely retried.
        QString jeton;
    };
    struct DonneesRenvoi {
        std::optional<int> clientId;
        QString clientNom;
        QString clientTel;
        int folioId = 0;
        QList<LigneVente> lignes;
        QString statutLivraison = QStringLiteral("livre");
        QString jeton; // as for DonneesVenteEnAttente
    };

    // The kinds of the operation tokens of a station, in `jetons_operation.type_operation`.
    static inline const QString jetonEnvoi = QStringLiteral("envoi_poste");
    static inline const QString jetonRenvoi = QStringLiteral("renvoi_poste");

    // Every active product, by name. A failed read throws, as every read of this service.
    QList<StockProduit> getProduits();

    // Sends the cart as a pending folio and returns its id; the stock of delivered lines
    // leaves now. A token already recorded gives back its folio and writes nothing. Throws
    // StockInsuffisantException (nothing written) and ErreurBd of nature IssueInconnue (the
    // folio may be recorded: send again with the same token); a failure worded for the user
    // (ErreurBd::messagePourUtilisateur) throws its ErreurBd, nothing written; none for an
    // empty cart, a line whose quantity is not above 0, an invalid token or any other failure.
    std::optional<int> creerVenteEnAttente(const DonneesVenteEnAttente& vente);

    // The station's pending and returned folios, newest first, whoever made them.
    QList<VenteEnAttente> getVentesEnAttentePoste(int posteId);

    // A folio with its lines, whatever its status; none when it does not exist.
    std::optional<VenteEnAttenteDetail> getDetailVente(int folioId);

    // The folio's lines in their order, each with today's product row; a line whose
    // product was deleted keeps its id and its own description.
    QList<LigneVente> getLignesVente(int folioId);

    // "en_attente" → "renvoyee", in one transaction. True also when the folio is found
    // "renvoyee" already (a retry after a lost answer): the status guards a retry. False
    // when it is neither (or on error). Throws ErreurBd of nature IssueInconnue when the
    // commit got no answer (take it back again to know).
    bool reprendreVente(int folioId);

    // Rewrites a returned folio with the corrected cart and sends it again: the quantities
    // delivered before come back to stock (with "entree" movements), the new delivered
    // ones leave. None, with nothing written, when the folio is not "renvoyee" any more.
    // A token already recorded gives back its folio and writes nothing. Throws
    // StockInsuffisantException (the folio stays as it was) and ErreurBd of nature
    // IssueInconnue, as creerVenteEnAttente.
    std::optional<int> modifierEtRenvoyer(const DonneesRenvoi& renvoi);

    // A pending or returned folio becomes "annule" and its delivered quantities come back
    // to stock. True, with nothing written, for a folio found "annule" already (a retry
    // after a lost answer); false when it is none of these (or on error), with nothing
    // changed. Throws ErreurBd of nature IssueInconnue when the commit got no answer.
    bool annulerVenteEnAttente(int folioId);

private:
    // The folio's lines and their stock effects, inside the caller's transaction;
    // `rendus` come back to stock in the same pass.
    void _inserationLignesEtStock(ConnexionSql& c, int folioId, const QList<LigneVente>& lignes,
                                  const QString& statutLivraison,
                                  const QList<EcritureFolio::VariationStock>& rendus = {});

    DatabaseService& db_;
};
