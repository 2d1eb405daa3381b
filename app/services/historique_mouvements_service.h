#pragma once

#include "services/database_service.h"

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
    QString type; // "vente", "versement" or "retour"
    QString description;
    double debit = 0;   // what the movement charged to the client
    double creance = 0; // what it leaves owing (negative for money paid or credited)
};

// The movements of a client's account over a period: sales, payments and product returns.
// Read only. Holds only the data connection it was built with.
class HistoriqueMouvementsService {
public:
    explicit HistoriqueMouvementsService(DatabaseService& db = DatabaseService::instance());

    // Active clients by name whose name or phone contains the trimmed search; none on
    // failure (logged), so that a lost connection never reads as "no client".
    std::optional<QList<ClientSolde>> lireClients(const QString& recherche);
    // The same, empty on failure.
    QList<ClientSolde> getClients(const QString& recherche);
    // "tous", "vente", "versement" or "retour"; oldest first; a cancelled sale is listed
    // with " (annulée)" after its description, debit and créance 0. None on failure, empty
    // for any other filter.
    std::optional<QList<MouvementClient>> lireMouvements(int clientId, const QDate& debut, const QDate& fin,
                                                         const QString& type);
    // The same, empty on failure.
    QList<MouvementClient> getMouvements(int clientId, const QDate& debut, const QDate& fin, const QString& type);

    // The label of a folio's payment mode in the ledger.
    static QString libelleMode(const std::optional<QString>& mode);

private:
    DatabaseService& db_;
};
