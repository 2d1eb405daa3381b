#include "documents/tickets_pdf.h"

#include "documents/arret_caisse_ticket_pdf.h"
#include "documents/avoir_ticket_pdf.h"
#include "documents/recu_vente_ticket_pdf.h"

GenerateursTicketPdf ticketsPdf()
{
    GenerateursTicketPdf g;
    g.vente = [](const RecuVenteData& recu, const TicketPrinterConfig& r) {
        return DocumentsPdf::genererVenteTicketPdf(recu, r.formatPapier, r.piedTicket, r.pdfPolice,
                                                   r.pdfMargeDroiteMm, r.pdfMargeMm, r.pdfTaille);
    };
    g.arretCaisse = [](const ArretCaisseTicketData& arret, const ConfigCave& config, const TicketPrinterConfig& r) {
        return DocumentsPdf::genererArretCaisseTicketPdf(arret, config, r.formatPapier, r.piedTicket);
    };
    g.avoir = [](const Avoir& avoir, const ConfigCave& config, const TicketPrinterConfig& r) {
        return DocumentsPdf::genererAvoirTicketPdf(avoir, config, r.formatPapier, r.piedTicket, r.pdfPolice,
                                                   r.pdfMargeMm, r.pdfTaille);
    };
    g.produitsNonLivres = [](const QList<ProduitNonLivre>& produits, const QDate& debut, const QDate& fin,
                             const ConfigCave& config, const TicketPrinterConfig& r) {
        return DocumentsPdf::genererProduitsNonLivresTicketPdf(produits, debut, fin, config, r.formatPapier,
                                                               r.piedTicket);
    };
    return g;
}
