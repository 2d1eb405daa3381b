#pragma once

#include "documents/format_ticket.h"
#include "models/arret_caisse_ticket_data.h"
#include "models/config_cave.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QByteArray>
#include <QString>

namespace DocumentsPdf {

// The closing ticket for a 58 or 80 mm roll (`MargesTicket::fixes`): default font, fixed
// sizes, the shop's logo when `logoSurTickets` asks it (as the sale and credit-note
// tickets); the footer from the printer settings. A record without the sales and client
// payments of all means (a closing stored before they were kept) prints "n/d" for those
// two lines and takes its entries total from the three means' totals. Throws an Erreur
// when the document cannot be made.
QByteArray genererArretCaisseTicketPdf(const ArretCaisseTicketData& data, const ConfigCave& config,
                                       const TicketPrinterConfig& reglages);

} // namespace DocumentsPdf
