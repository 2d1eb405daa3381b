#pragma once

#include "models/arret_caisse_ticket_data.h"
#include "models/arret_historique.h"
#include "models/config_cave.h"

#include <QByteArray>
#include <QFont>

namespace DocumentsPdf {

// The A4 (`a4`) or A5 page of a till closing, with the regular and bold faces the caller
// loaded (loadPdfFont): the same page for the closing being recorded and for its reprint.
// A record without the sales and client payments of all means (a closing stored before
// they were kept) prints "n/d" for those two lines and takes its entries total from the
// three means' totals. Long notes continue on a further page; the printing time stays at
// the foot of the last page. Throws an Erreur when the document cannot be made.
QByteArray buildArretCaissePagePdf(const ArretCaisseTicketData& data, const ConfigCave& config, const QFont& regular,
                                   const QFont& bold, bool a4);

// The page of a stored closing.
QByteArray buildArretCaissePdf(const ArretHistorique& historique, const ConfigCave& config, const QFont& regular,
                               const QFont& bold, bool a4);

} // namespace DocumentsPdf
