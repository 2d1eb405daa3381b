#pragma once

#include "services/base/database_service.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// One line of the ranking of clients by what they bought. Amounts in FCFA.
struct PerformanceClient {
    int rang = 0;
    QString nom;
    QString telephone;
    int nbVentes = 0;
    double totalVentes = 0;
    double totalPaye = 0; // each sale counted at most at its total: the change handed back is not paid
    double solde = 0;
    double panierMoyen = 0; // total ÷ number of sales, 0 without sales
};

// Clients ranked by their closed sales over a period, largest total first. Read only.
class PerformanceClientsService {
public:
    explicit PerformanceClientsService(DatabaseService& db = DatabaseService::instance());

    // A failed read throws (AidesDonnees::lire): a lost connection never reads as "no sale".
    QList<PerformanceClient> getPerformances(const QDate& debut, const QDate& fin);

private:
    DatabaseService& db_;
};
