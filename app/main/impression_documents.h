#pragma once

#include "services/impression_auto_service.h"

// The printing of the queue's documents on this PC through the document layer: tickets by
// TicketPrinterService (this PC's ticket printer and its settings), the A4/A5 invoice and
// closing page built by the document kit, the system's printers of TicketPrinterService's
// composition. The purchase order is not printable from the queue yet.
ImprimantesFileImpression imprimantesFileImpressionSysteme();
