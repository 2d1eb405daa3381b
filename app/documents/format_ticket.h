#pragma once

#include "services/peripheriques/ticket_printer_config.h"

#include <QMarginsF>

namespace DocumentsPdf {

// The page of a ticket PDF: as wide as the roll, as tall as its content. Margins in points.
struct FormatTicket {
    qreal largeurPt = 0;
    QMarginsF margesPt;
};

// Which of the printer settings' margins a ticket takes.
enum class MargesTicket {
    vente, // top, bottom and left `pdfMargeMm`, right `pdfMargeDroiteMm`
    avoir, // `pdfMargeMm` on all four sides
    fixes, // 10 pt on every side whatever the settings (closing, undelivered products)
};

// The page every ticket PDF and its preview take from the printer settings: 58 mm wide when
// the paper setting is exactly "58", else 80 mm, and the margins of `marges`.
FormatTicket formatTicket(const TicketPrinterConfig& reglages, MargesTicket marges);

} // namespace DocumentsPdf
