#pragma once

#include "models/avoir.h"
#include "models/config_cave.h"
#include "models/produit_non_livre.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace DocumentsPdf {

// The credit-note ticket: 58 or 80 mm wide, as tall as its content, pdfMargeMm on all four
// sides (`MargesTicket::avoir`); font name and base size (sizes scale by pdfTaille / 8) and
// footer from the printer settings. The amount is the note's full amount, whatever was paid
// out of it.
QByteArray genererAvoirTicketPdf(const Avoir& avoir, const ConfigCave& config, const TicketPrinterConfig& reglages);

// The products still owed to clients over a period, one line each with the quantity left:
// the closing ticket's page (58 or 80 mm, `MargesTicket::fixes`), default font, fixed sizes,
// no logo; the footer from the printer settings.
QByteArray genererProduitsNonLivresTicketPdf(const QList<ProduitNonLivre>& produits, const QDate& debut,
                                             const QDate& fin, const ConfigCave& config,
                                             const TicketPrinterConfig& reglages);

} // namespace DocumentsPdf
