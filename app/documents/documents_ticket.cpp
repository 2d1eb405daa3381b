/*
 * Fills a DocumentsTicket with the addresses of the ticket builders and the set returned by
 * ticketsPdf(); no ticket is built here, a builder runs when the struct's user calls it.
 */
#include "documents/documents_ticket.h"

#include "documents/pages_test_impression.h"
#include "documents/tickets_escpos.h"
#include "documents/tickets_pdf.h"

DocumentsTicket documentsTicket()
{
    DocumentsTicket d;
    d.escpos.vente = &TicketsEscPos::vente;
    d.escpos.arretCaisse = &TicketsEscPos::arretCaisse;
    d.escpos.avoir = &TicketsEscPos::avoir;
    d.escpos.produitsNonLivres = &TicketsEscPos::produitsNonLivres;
    d.escpos.test = &TicketsEscPos::test;
    d.pdf = ticketsPdf();
    d.pagesTest.ticket = &PagesTestImpression::ticket;
    d.pagesTest.pageSecondaire = &PagesTestImpression::pageSecondaire;
    return d;
}
