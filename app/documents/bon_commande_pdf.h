#pragma once

#include "models/config_cave.h"
#include "models/stock_appro.h"

#include <QByteArray>
#include <QString>

// The purchase order sent to the supplier: the shop's header (with its logo when the
// settings ask for it), "BC-" and the order's number, the supplier and the notes, the lines
// with a totals row, two signature blocks and the legal mentions; A5 pages when the shop's
// format is "A5", else A4, upright. The order's stored total chooses the variant: above 0,
// "COMMANDE" with prices; otherwise "BON DE COMMANDE" with an empty "Qté approuvée" column.
class BonCommandePdf {
public:
    // The PDF's bytes; reads no table. Throws an Erreur when the PDF cannot be made.
    static QByteArray generer(const StockAppro& appro, const ConfigCave& config);

    // "BC-" and the id padded with "0" to six digits (a longer id whole): "BC-000042".
    static QString numero(int approId);
};
