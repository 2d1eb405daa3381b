#pragma once

#include "models/recu_vente_data.h"

#include <QByteArray>

namespace DocumentsPdf {

// The A4/A5 invoice of one sale (A5 when `data.config.formatFacture` is exactly "A5"):
// shop header with the logo when `logoSurPdf`, number, date and client, the ruled table of
// the lines, then the totals, the payment and the signature together at the foot of the
// last page. Lines that do not fit continue on further pages under the table's head row,
// numbered "Page n/N". Always in the default font; amounts end in " FCFA" whatever the
// shop's currency. Throws an Erreur when the document cannot be made.
QByteArray genererRecuPdf(const RecuVenteData& data);

} // namespace DocumentsPdf
