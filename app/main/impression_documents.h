#pragma once

#include "services/peripheriques/impression_auto_service.h"

// The printing of the queue's documents on this PC through the document layer: tickets by
// TicketPrinterService (this PC's ticket printer and its settings), the A4/A5 invoice and
// closing page built by the document kit, the system's printers of TicketPrinterService's
// composition. The purchase order is not printable from the queue yet.
ImprimantesFileImpression imprimantesFileImpressionSysteme();

// Installs under the ticket printing what it cannot reach from its layer: the document
// layer's tickets (TicketPrinterService::installerDocuments) and the system's printer list
// from Qt's print support (installerListeImprimantes). Once at start-up, before any print;
// the test main does the same.
void installerImpressionSysteme();
