/*
 * Connects the print queue and the ticket printing to this PC's printers and to the PDF builders.
 * The queue gets a table of callbacks that hold no state: settings, bridge and default printer are
 * asked for at each call.
 */
#include "main/impression_documents.h"

#include "core/pdf/polices_pdf.h"
#include "documents/arret_caisse_document.h"
#include "documents/bon_commande_pdf.h"
#include "documents/documents_ticket.h"
#include "documents/recu_vente_pdf.h"
#include "services/peripheriques/ticket_printer_service.h"

#include <QPrinterInfo>

ImprimantesFileImpression imprimantesFileImpressionSysteme()
{
    ImprimantesFileImpression i;
    i.reglages = [] { return TicketPrinterService::config(); };
    i.ticketVente = [](const RecuVenteData& recu) { return TicketPrinterService::imprimerVente(recu); };
    i.ticketAvoir = [](const Avoir& avoir, const ConfigCave& config) {
        return TicketPrinterService::imprimerAvoir(avoir, config);
    };
    i.ticketArret = [](const ArretCaisseTicketData& arret, const ConfigCave& config) {
        return TicketPrinterService::imprimerArretCaisse(arret, config);
    };
    i.facture = [](const RecuVenteData& recu) { return DocumentsPdf::genererRecuPdf(recu); };
    // The fonts are loaded at each call and handed to the builder, which takes them as arguments.
    i.pageArret = [](const ArretHistorique& arret, const ConfigCave& config, bool a4) {
        return DocumentsPdf::buildArretCaissePdf(arret, config, loadPdfFont(QStringLiteral("arial")),
                                                 loadPdfFont(QStringLiteral("arial"), true), a4);
    };
    i.bonCommande = [](const StockAppro& appro, const ConfigCave& config) {
        return BonCommandePdf::generer(appro, config);
    };
    i.pont = [] { return TicketPrinterService::composition().pont; };
    i.imprimanteParDefaut = [] { return QPrinterInfo::defaultPrinterName(); };
    // Read once, unlike the callbacks: a composition changed after this call leaves the delay in
    // this table as it was.
    i.delaiTravailMs = TicketPrinterService::composition().delais.travailSysteme;
    return i;
}

void installerImpressionSysteme()
{
    TicketPrinterService::installerDocuments(documentsTicket());
    // Hands over a function, not a list, so the printers are looked up when it is called rather
    // than at installation.
    installerListeImprimantes([] { return QPrinterInfo::availablePrinterNames(); });
}
