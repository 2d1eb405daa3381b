#pragma once

#include "models/arret_caisse_ticket_data.h"
#include "models/avoir.h"
#include "models/config_cave.h"
#include "models/produit_non_livre.h"
#include "models/recu_vente_data.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// The ESC/POS tickets of the program, built from their records and the printer settings
// of this PC: sale receipt, till closing, credit note, undelivered products and printer
// test. Each call makes its own builder; nothing carries over between tickets. Texts are
// folded to the ticket's plain accents; the builder drops control characters and encodes
// the rest in code page 1252, so no ticket fails on a character.
class TicketsEscPos {
public:
    static QByteArray vente(const RecuVenteData& recu, const TicketPrinterConfig& reglages);
    static QByteArray arretCaisse(const ArretCaisseTicketData& arret, const ConfigCave& config,
                                  const TicketPrinterConfig& reglages);
    static QByteArray avoir(const Avoir& avoir, const ConfigCave& config, const TicketPrinterConfig& reglages);
    static QByteArray produitsNonLivres(const QList<ProduitNonLivre>& produits, const QDate& debut,
                                        const QDate& fin, const ConfigCave& config,
                                        const TicketPrinterConfig& reglages);
    static QByteArray test(const QString& nomBoutique, const TicketPrinterConfig& reglages);

    // An amount as stored, groups of three separated by plain spaces, its centimes after a
    // comma when it has any: 1500 gives "1 500", -1500 gives "-1 500", 21731.65 gives
    // "21 731,65" (Formatters::Centimes::siPresents).
    static QString _fmt(double montant);
    // A quantity to its four stored decimals, as `_fmt` groups: 2 gives "2", 0.3333 "0,3333".
    static QString _quantite(double quantite);
    // "dd/MM/yyyy HH:mm".
    static QString _df(const QDateTime& moment);
    // "dd/MM/yyyy".
    static QString _dNonLivres(const QDate& jour);
    // French accents and no-break spaces folded to plain letters and spaces, the text composed
    // first (NFC): a decomposed "é" folds to "e" like a composed one (`EscPosBuilder::sansAccents`).
    static QString _ascii(const QString& texte);

    TicketsEscPos() = delete;
};
