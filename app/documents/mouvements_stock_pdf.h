#pragma once

#include "models/config_cave.h"
#include "models/stock_mouvement.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The stock journal as a landscape table (A4, or A5 when the shop's format is exactly "A5"):
// a header band with the shop and the filters and a "Page n / N" footer on every page, the
// column titles once at the top of the table, one row per movement, a total row.
struct MouvementsPdfArgs {
    ConfigCave config;
    QList<StockMouvement> mouvements; // in the order listed (newest first)
    QString filtres;                  // the header's filter line
    bool afficherType = true;         // no type filter: a "Type" column
    int nbEntrees = 0;
    int nbSorties = 0;
    int nbDefectueux = 0;
    int nbInventaires = 0;
};

// Runs on a worker thread: reads its own fonts (loadPdfFont) and touches no service.
QByteArray genererMouvementsPdfBytes(const MouvementsPdfArgs& args);

// Shared with the movements tab.
namespace JournalStock {
// "+" for an `entree` alone, "-" for every other type.
QString signe(const QString& type);
// `created_at` as stored ("yyyy-MM-dd HH:mm:ss" or ISO 8601); none when unreadable.
std::optional<QDateTime> lireDate(const QString& texte);
// "<n> mouvement(s)" then the non-zero counters (" entr.", " sort.", " déf.", " inv.").
QString resume(const MouvementsPdfArgs& args);
} // namespace JournalStock
