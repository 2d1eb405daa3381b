/*
 * Gathers the addresses of four ticket builders in one value, so that a caller of ticketsPdf()
 * needs none of the headers declaring them.
 */
#include "documents/tickets_pdf.h"

#include "documents/arret_caisse_ticket_pdf.h"
#include "documents/avoir_ticket_pdf.h"
#include "documents/recu_vente_ticket_pdf.h"

GenerateursTicketPdf ticketsPdf()
{
    GenerateursTicketPdf g;
    g.vente = &DocumentsPdf::genererVenteTicketPdf;
    g.arretCaisse = &DocumentsPdf::genererArretCaisseTicketPdf;
    g.avoir = &DocumentsPdf::genererAvoirTicketPdf;
    g.produitsNonLivres = &DocumentsPdf::genererProduitsNonLivresTicketPdf;
    return g;
}
