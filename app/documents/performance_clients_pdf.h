#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"
#include "services/clients/performance_clients_service.h"

#include <QByteArray>
#include <QDate>
#include <QList>

// The sums of a ranking, each from 0 in the rows' order; `reste` is total − paid, row by row,
// never clamped (an overpaid row lowers it).
struct TotauxPerformances {
    double general = 0;
    double paye = 0;
    double reste = 0;
    double solde = 0;
};
TotauxPerformances totaliserPerformances(const QList<PerformanceClient>& lignes);

// The printed ranking: the shop's letterhead, "PERFORMANCE DES CLIENTS" with the period the
// rows were read for, the table (its head row once, on the first page), the row count and the
// totals. `a4` picks the sizes; the page (A4 upright, A5 landscape) is `format`. Throws an
// Erreur when the PDF cannot be made.
QByteArray construirePerformanceClientsPdf(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                           const MiseEnPage::FormatPage& format, bool a4, const QDate& du,
                                           const QDate& au, const QList<PerformanceClient>& lignes);
