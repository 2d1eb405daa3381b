#pragma once

#include "services/peripheriques/ticket_printer_service.h"

// The ticket PDFs this program makes, for the "usb" connection: each builder takes its
// record and the printer settings of the PC.
GenerateursTicketPdf ticketsPdf();
