/*
 * Converts the ticket printer settings into a page width and four margins in points; the
 * millimetre settings pass through MiseEnPage::mm, while the fixed margins are already in points
 * and ignore the settings.
 */
#include "documents/format_ticket.h"

#include "core/pdf/mise_en_page.h"

namespace DocumentsPdf {

FormatTicket formatTicket(const TicketPrinterConfig& reglages, MargesTicket marges)
{
    const qreal largeur = MiseEnPage::mm(reglages.papier58() ? 58 : 80);
    const qreal m = MiseEnPage::mm(reglages.pdfMargeMm);
    switch (marges) {
    case MargesTicket::vente:
        return {largeur, QMarginsF(m, m, MiseEnPage::mm(reglages.pdfMargeDroiteMm), m)};
    case MargesTicket::avoir:
        return {largeur, QMarginsF(m, m, m, m)};
    case MargesTicket::fixes:
        break;
    }
    return {largeur, QMarginsF(10, 10, 10, 10)};
}

} // namespace DocumentsPdf
