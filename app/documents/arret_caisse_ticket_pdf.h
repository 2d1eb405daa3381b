#pragma once

#include "documents/recu_vente_ticket_pdf.h"
#include "models/arret_caisse_ticket_data.h"
#include "models/config_cave.h"

#include <QByteArray>
#include <QString>

namespace DocumentsPdf {

// The page of the closing ticket: 58 mm wide when the paper setting is exactly "58", else
// 80 mm; as tall as its content; 10 pt margins on every side whatever the printer settings.
FormatTicket _formatTicket(const QString& formatPapier);

// The closing ticket for a 58 or 80 mm roll: default font, fixed sizes, no logo. A record
// of a stored closing (no sales nor client payments of all modes) prints "n/d" for those
// two lines and takes its entries total from the three modes' totals. Throws an Erreur
// when the document cannot be made.
QByteArray genererArretCaisseTicketPdf(const ArretCaisseTicketData& data, const ConfigCave& config,
                                       const QString& formatPapier, const QString& piedTicket);

} // namespace DocumentsPdf
