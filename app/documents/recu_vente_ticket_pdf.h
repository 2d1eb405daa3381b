#pragma once

#include "documents/format_ticket.h"
#include "models/recu_vente_data.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace DocumentsPdf {

// The receipt of one sale as a one-page ticket PDF for a 58 or 80 mm roll, from the printer
// settings of the PC: paper, footer (empty: none), font name, margins (`MargesTicket::vente`)
// and base size (every size scales by pdfTaille / 8). Throws an Erreur when the document
// cannot be made.
QByteArray genererVenteTicketPdf(const RecuVenteData& data, const TicketPrinterConfig& reglages);

// An estimate in points of a text's width, so that a totals line can choose between one row
// and two lines without measuring: per code point 0.56 for a digit, 0.28 for a space or a
// no-break space, else 0.66 in bold and 0.60 in regular; times the size.
double _largeurEstimee(const QString& texte, double taille, bool gras = true);

} // namespace DocumentsPdf
