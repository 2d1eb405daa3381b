#pragma once

#include "services/peripheriques/ticket_printer_config.h"

#include <QString>

#include <optional>

// A reading of the scale: the weight as the scale sent it (never converted), or why not.
struct PeseeBalance {
    QString message; // French, for the user
    bool ok = false; // a weight was read
    std::optional<double> poids; // only when ok
};

// The scale test of the settings: the reading's message and whether it worked.
struct TestBalance {
    QString message;
    bool ok = false;
};

// The serial scale, read on demand: the port is opened, what the scale sends during 800 ms
// is kept (at most 256 bytes) and the port closed, within 3 s. Synchronous (screens run it
// through lancerTache); never throws. Nothing is kept between readings.
class BalanceService {
public:
    static constexpr int ecouteMs = 800;
    static constexpr int delaiMs = 3000;

    static PeseeBalance lireBalance(const TicketPrinterConfig& reglages);
    static TestBalance testerBalance(const TicketPrinterConfig& reglages);

    // The weight in a frame. "personnalise": the first match of `pattern` (its first group
    // when it has one), none for an empty or invalid pattern; any other protocol: the first
    // number (sign, digits, optional point and digits), so that a decimal comma ends it.
    static std::optional<double> _parserPoidsBalance(const QString& trame, const QString& protocole,
                                                     const QString& pattern);
    // The frame of what was received: the text read as Latin-1 and trimmed. A scale that
    // sends without pause may be caught in the middle of a frame; when a whole line that
    // holds a weight follows the first line break, what came before that break is dropped.
    static QString _trameRecue(const QByteArray& octets, const QString& protocole, const QString& pattern);

    BalanceService() = delete;
};
