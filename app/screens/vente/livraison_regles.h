#pragma once

#include <QDate>
#include <QString>

// The rules of the undelivered products screen and its delivery dialog that are not pixels.
namespace LivraisonRegles {

// The same day one year earlier (29 February gives 1 March).
QDate ilYAUnAn(const QDate& aujourdhui);

// What a line's field starts with: the rest to the four decimals the columns keep.
QString texteReste(double reste);

// A typed delivery quantity: the field left as it started gives the rest itself; else read
// by the one amount reader (every blank dropped, a comma as the decimal mark); empty or
// unreadable text counts as 0; then brought into [0, reste].
double quantiteALivrer(const QString& texte, double reste);

} // namespace LivraisonRegles
