#pragma once

#include "services/peripheriques/ticket_printer_config.h"

#include <QString>

#include <optional>

// The verdict of the payment terminal. Only `ok` and `approuve` both true let a sale go on.
struct ResultatTpe {
    bool approuve = false;
    QString message; // French, for the user
    bool ok = false; // a reply was recognised, approved or refused
    bool operator==(const ResultatTpe&) const = default;
};

// The payment terminal, over TCP or a serial port, with the text protocol of the settings:
// a command template holding {montant}, an approval word, a refusal word and a waiting time
// during which the whole reply is collected. Synchronous (screens run it through
// lancerTache), bounded and never throws; nothing is retried or kept between requests.
class TpeService {
public:
    static constexpr int delaiConnexionMs = 5000;
    static constexpr int reponseMaxOctets = 4096;

    // Sends the amount and classifies the reply. TCP: 5 s to connect, the command in
    // Latin-1, every byte kept during the whole waiting time, the connection closed on every
    // path. Serial: the command in ASCII ("?" for any other character), at most 4096 bytes
    // of reply, the whole exchange within the waiting time + 5 s.
    static ResultatTpe envoyerMontantTpe(const TicketPrinterConfig& reglages, double montant);
    // The first serial device whose maker or description names a known terminal maker,
    // e.g. "Ingenico Telium (/dev/ttyACM0)"; none when there is none.
    static std::optional<QString> detecterTpe();

    // The template with every {montant} replaced by the amount rounded half away from zero,
    // then the typed sequences \r, \n and \t turned into their characters.
    static QString _construireCommande(const QString& gabarit, double montant);
    // The verdict of a reply. A word counts only as a whole word of the reply (between
    // characters that are neither letters nor digits), exact case, so that "NOK" or
    // "TOKEN" is no approval; the approval word is tested first.
    static ResultatTpe _classerReponse(const QString& reponse, const QString& motApprouve, const QString& motRefuse);
    static bool _contientMot(const QString& texte, const QString& mot);

    TpeService() = delete;
};
