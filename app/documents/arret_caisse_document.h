#pragma once

#include "models/arret_caisse_ticket_data.h"
#include "models/arret_historique.h"
#include "models/config_cave.h"

#include <QByteArray>
#include <QFont>

namespace DocumentsPdf {

// The A4 (`a4`) or A5 page of a till closing, with the regular and bold faces the caller
// loaded (loadPdfFont). `stockee` tells a stored closing (the period line, "n/d" for the
// sales and client payments of all modes, its entries total from the three modes' totals)
// from the live figures of a closing being recorded. Long notes continue on a further page;
// the printing time stays at the foot of the last page. Throws an Erreur when the document
// cannot be made.
QByteArray buildArretCaissePagePdf(const ArretCaisseTicketData& data, bool stockee, const ConfigCave& config,
                                   const QFont& regular, const QFont& bold, bool a4);

// The page of a stored closing.
QByteArray buildArretCaissePdf(const ArretHistorique& historique, const ConfigCave& config, const QFont& regular,
                               const QFont& bold, bool a4);

} // namespace DocumentsPdf
