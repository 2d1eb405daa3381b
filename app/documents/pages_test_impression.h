#pragma once

#include "services/peripheriques/ticket_printer_config.h"

#include <QByteArray>
#include <QString>

// The two printer test documents, as PDF bytes.
class PagesTestImpression {
public:
    // The ticket printer's test: a page as wide as the paper (58 or 80 mm) and 200 pt high,
    // the settings' footer at its end.
    static QByteArray ticket(const QString& nomBoutique, const TicketPrinterConfig& reglages);
    // The secondary printer's test page: A5 when `format` is "A5", else A4.
    static QByteArray pageSecondaire(const QString& nomBoutique, const QString& format);

    PagesTestImpression() = delete;
};
