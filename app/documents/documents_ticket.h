#pragma once

#include "services/peripheriques/ticket_printer_service.h"

// Every ticket this program prints, for TicketPrinterService: the ESC/POS tickets
// (`TicketsEscPos`), the ticket PDFs of the "usb" connection (`ticketsPdf`) and the two
// printer test pages (`PagesTestImpression`). The start-up installs them.
DocumentsTicket documentsTicket();
