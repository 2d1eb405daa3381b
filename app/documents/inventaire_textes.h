#pragma once

#include "models/stock_inventaire.h"

#include <QList>
#include <QString>

// The texts of the inventories tab, its sheets and its reports, and the pairing of the
// two members of a combined count.
namespace TextesInventaire {

// "dd/MM/yyyy HH:mm" of an ISO 8601 date or date and time (a space may separate them);
// a text that does not parse comes back unchanged.
QString date(const QString& texte);
// Rounded half away from zero, digits grouped by three: 1234.5 -> "1 235".
QString montant(double valeur);
// "+" before a gap of 0 or more, its quantity as `Formatters::quantiteDeuxDecimales`:
// "+0", "+1.50", "-2".
QString quantiteSignee(double ecart);
QString montantSigne(double ecart);

// "Magasin" for a warehouse count, "Boutique" otherwise.
QString origine(const StockInventaire& inventaire);

} // namespace TextesInventaire

// One product of a combined count: its shop line and its warehouse line.
struct PaireLignesInventaire {
    StockInventaireLigne b;
    StockInventaireLigne m;
};

// The lines of the shop member that have a line of the same product in the warehouse
// member, in the shop member's order; when the warehouse member holds a product twice,
// its later line is taken.
QList<PaireLignesInventaire> fusionnerLignes(const StockInventaire& boutique, const StockInventaire& magasin);
