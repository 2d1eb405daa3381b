#pragma once

#include "services/base/database_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A client as offered for choosing in the movements report.
struct ClientSolde {
    int id = 0;
    QString nom;
    QString telephone;
    double solde = 0;
};

// One line of a client's ledger. Amounts in FCFA.
struct MouvementClient {
    QDateTime date;
    QString type; // "vente", "versement", "retour" or "solde" (a balance typed on the client form)
    QString description;
    double debit = 0;   // what the movement charged to the client
    // What it moved the client's balance by (negative for money paid or credited): so the
    // balance before the period plus the sum of a period's créances is the balance after it.
    double creance = 0;
};

// The movements of a client's account over a period: sales, payments, product returns and
// the balances typed on the client form.
// Read only. Holds only the data connection it was built with.
class HistoriqueMouvementsService {
public:
    explicit HistoriqueMouvementsService(DatabaseService& db = DatabaseService::instance());

    // Active clients by name whose name or phone contains the trimmed search (without a
    // search, the occasional clients settled to zero are left out). A failed read throws
    // (AidesDonnees::lire), as every read of this service: a lost connection never reads as
    // "no client".
    QList<ClientSolde> getClients(const QString& recherche);
    // "tous", "vente", "versement" or "retour"; oldest first. A closed sale's créance is its
    // balance change (EcritureFolio::variationSolde over its stored amounts); a cancelled
    // sale is listed with " (annulée)" after its description, a sale not collected yet with
    // " (en attente)", debit and créance 0; a return credited to the account
    // ("Retour produit (au compte)") lowers the balance by its amount, one refunded otherwise
    // ("Retour produit (remboursé)") by nothing; a balance typed on the client form ("tous"
    // only: "Solde d'ouverture", "Solde modifié sur la fiche") by its difference. Empty for
    // any other filter.
    QList<MouvementClient> getMouvements(int clientId, const QDate& debut, const QDate& fin, const QString& type);

    // The label of a folio's payment mode in the ledger.
    static QString libelleMode(const std::optional<QString>& mode);

private:
    DatabaseService& db_;
};
