#pragma once

#include "services/peripheriques/ticket_printer_config.h"

#include <QString>

#include <optional>

// What a weighed-item label carries: the scale's product code, its digits as they stand
// (leading zeros kept), and the value (grams or FCFA, as the settings say).
struct EtiquettePesee {
    QString codeProduit;
    qint64 valeur = 0;

    bool operator==(const EtiquettePesee&) const = default;
};

// Splits a scanned code printed by a scale: labels switched on, exactly 13 characters that
// read as a whole number, starting with the configured prefix (an empty prefix always
// matches), both fields inside the 13 characters. The check digit is not verified and the
// two fields may overlap. Any failed test gives none: the code is then an ordinary barcode.
// Pure and synchronous; touches nothing but its arguments.
std::optional<EtiquettePesee> decoderEtiquettePesee(const QString& code, const TicketPrinterConfig& reglages);
