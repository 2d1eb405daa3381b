#pragma once

#include "models/client.h"
#include "models/config_cave.h"
#include "models/ligne_vente.h"
#include "models/recu_vente_data.h"
#include "screens/vente/montants_paiement.h"
#include "services/vente/vente_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class EtatVente;

// A check of the checkout that stops it, with its message; an information (blue) or an
// error (red).
struct RefusEncaissement {
    QString message;
    bool information = false;
};

// Everything a checkout records and prints, taken once the walk-in client is attached, so
// that the sale recorded, its retries and its receipt all read the same cart and amounts.
struct InstantaneVente {
    QList<LigneVente> lignes;
    bool modeCompte = false;
    std::optional<Client> client;
    QString nomPassage;
    QString contactPassage;
    QString modePaiement = QStringLiteral("cash");
    QString statutLivraison = QStringLiteral("livre");
    std::optional<QDate> jourOperation;
    MontantsPaiement montants;
    double avoirTropPercu = 0; // the walk-in overpayment turned into a credit note
    QString jeton;             // the sale's operation token (EtatEncaissement), kept for every retry
    std::optional<int> caisseId;
    std::optional<int> utilisateurId;
    QString caissier;

    static InstantaneVente depuis(const EtatVente& etat, const MontantsPaiement& montants, const QString& jeton);

    // What VenteService::saveVente records.
    VenteService::DonneesVente donnees() const;
    // The receipt of the recorded folio: dated the day picked (at 00:00), else `enregistreeLe`.
    RecuVenteData recu(int folioId, const QDateTime& enregistreeLe, const ConfigCave& config) const;
    // The client name of the receipt: the walk-in name, "Standard" when blank, or the
    // account client's full name.
    QString clientNomRecu() const;
};

namespace ReglesEncaissement {

// The checks made when "Encaisser" is pressed, before anything is asked of anyone; the
// first that fails, or none.
std::optional<RefusEncaissement> verifier(const EtatVente& etat, const MontantsPaiement& m);

// A walk-in sale on credit or not delivered needs a client found or created by name.
bool clientPassageRequis(const EtatVente& etat);
// The refusal of the walk-in name for such a sale (one that names nobody,
// `Client::nomPassageAnonyme`).
std::optional<QString> refusNomPassage(const EtatVente& etat);
// The walk-in customer such a sale names when none of that name exists yet: an occasional
// client at 0 without an id, which the sale creates in its own transaction.
Client clientACreer(const QString& nom, const QString& telephone);

// Whether the drawer opens after the sale: money was taken, whatever the mode and split.
inline bool ouvrirTiroir(const MontantsPaiement& m) { return m.montantPaye > 0; }

inline const QString messageIssueInconnue = QStringLiteral(
    "La connexion a été perdue pendant l'enregistrement : la vente a peut-être été enregistrée. "
    "Réessayez pour le savoir ; elle ne sera jamais enregistrée deux fois.");

// The give-up choice after an unknown outcome, and its confirmation.
inline const QString libelleAbandonPanier = QStringLiteral("Abandonner le panier");
inline const QString questionAbandonPanier =
    QStringLiteral("La vente a peut-être été enregistrée. Abandonner ce panier sans le savoir ?");

} // namespace ReglesEncaissement
