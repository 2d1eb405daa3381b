#include "documents/tickets_pdf.h"

#include "documents/recu_vente_ticket_pdf.h"

GenerateursTicketPdf ticketsPdf()
{
    GenerateursTicketPdf g;
    g.vente = [](const RecuVenteData& recu, const TicketPrinterConfig& r) {
        return DocumentsPdf::genererVenteTicketPdf(recu, r.formatPapier, r.piedTicket, r.pdfPolice,
                                                   r.pdfMargeDroiteMm, r.pdfMargeMm, r.pdfTaille);
    };
    return g;
}
