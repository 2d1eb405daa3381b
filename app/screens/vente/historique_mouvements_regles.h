#pragma once

#include "services/vente/historique_mouvements_service.h"

#include <QDate>
#include <QList>
#include <QString>

// The rules of the client movements history that are not pixels.
namespace HistoriqueMouvementsRegles {

// The sums of the lines shown: the debits (what the sales invoiced) and the créances (what
// the sales left owing less the repayments and returns, plus the balances typed on the
// client form, so below 0 when the client paid more than he owed over the period).
struct Totaux {
    double debit = 0;
    double creance = 0;
};
Totaux totaux(const QList<MouvementClient>& mouvements);

// The badge of a line on screen: "Vente", "Versement", "Solde" (a balance typed on the client
// form), and "Retour" for any other type.
QString libelleBadge(const QString& type);

// The first part of the job and file names of a client's statement: "Mouvements_" and his
// name made safe for a file name.
QString prefixeReleve(const QString& nomClient);

// The text of the print choice: "<n> mouvement(s) — <nom>" and, below, "<du> → <au>".
QString contenuChoix(qsizetype nombre, const QString& nomClient, const QDate& du, const QDate& au);

} // namespace HistoriqueMouvementsRegles
