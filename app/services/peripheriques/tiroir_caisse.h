#pragma once

#include "services/peripheriques/ticket_printer_config.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The printer connections that can carry the drawer pulse, by connection type; each answers
// none when the bytes went out, else its French message.
struct RoutesTiroir {
    using Route = std::function<std::optional<QString>(const QByteArray&, const TicketPrinterConfig&)>;
    Route wifi;
    Route bluetooth;
    Route usb;
};

// The cash drawer: the pulse ESC p 0 25 250 through the ticket printer's connection, or on
// the drawer's own serial port at 9600 baud. Whether ticket printing is on does not matter.
class TiroirCaisse {
public:
    // None when the pulse went out or the drawer is not driven, else a French message.
    // Synchronous and bounded; never throws.
    static std::optional<QString> ouvrir(const TicketPrinterConfig& reglages, const RoutesTiroir& routes);

    TiroirCaisse() = delete;
};
