#pragma once

#include "services/peripheriques/ticket_printer_config.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

// The customer pole display on a serial port.
//
// Frames go to one process-wide sender that owns the display ports on its own thread: a
// port is opened at its first frame and held, one per name, until its baud rate changes, a
// write fails or `fermerPortAfficheur` closes it. One loop per port sends its frames one
// after the other; a frame that arrives while the loop runs replaces the one still waiting,
// so only the newest waiting frame goes out. Every call returns at once with a future: the
// call that started the loop gets the result of the last frame it sent, the others none.
// A write is limited to 500 ms (a short write is not reported) and the drain to the
// transmission time + 1 s; a write or drain that fails drops the port and sends that frame
// once through the one-shot sender (`PortsSerie::envoyer`).
//
// Display lines carry no command: C0 and C1 control characters are dropped, and a
// character whose low byte is a control byte goes out as "?". Other characters go out as
// the low byte of their code (the euro sign as 0xAC).
class AfficheurClient {
public:
    using Resultat = QFuture<std::optional<QString>>;

    static constexpr int limiteEcritureMs = 500;
    static constexpr int ecouteDetectionMs = 500;
    static constexpr int delaiDetectionMs = 3000;

    // Sends two lines, or the amount alone on a digits-only model, when the display is
    // driven and has a port (else none at once). The lines are already folded to plain
    // letters (EscPosBuilder::sansAccents). Errors: "Erreur afficheur : …", the refusal of the
    // port's name, or the one-shot's message.
    static Resultat envoyerAfficheur(const TicketPrinterConfig& reglages, const QString& ligne1,
                                     const QString& ligne2, bool centrer1, bool centrer2,
                                     std::optional<double> montant = std::nullopt);
    // The display test: the folded shop name and "BIENVENUE !" centred, or 12345678 on a
    // digits-only model. "Afficheur désactivé", "Port COM non configuré" before anything.
    static Resultat testerAfficheur(const TicketPrinterConfig& reglages, const QString& nomBoutique);
    // What the device on `port` sends within 500 ms, read as Latin-1 and trimmed; none when
    // nothing came, on any failure or past 3 s. Synchronous.
    static std::optional<QString> detecterAfficheur(const QString& port, int baud);
    // Closes every held display port, on the sender's thread after what it is doing; the
    // future ends when they are closed. A later frame opens its port again.
    static QFuture<void> fermerPortAfficheur();

    // Frames.
    static QByteArray trameTexte(const TicketPrinterConfig& reglages, const QString& ligne1, const QString& ligne2,
                                 bool centrer1, bool centrer2);
    // None without an amount.
    static std::optional<QByteArray> trameChiffres(const TicketPrinterConfig& reglages,
                                                   std::optional<double> montant);
    static QString _padAfficheur(const QString& texte, int largeur, bool centrer);
    static QString _sansControles(const QString& texte);
    static QByteArray _textBytes(const QString& texte);
    static QByteArray _hexToBytes(const QString& hex);
    static QByteArray _cmdTailleL1(const TicketPrinterConfig& reglages);
    static QByteArray _cmdTailleReset(const TicketPrinterConfig& reglages);

    // Hands a frame to the port's loop (see above).
    static Resultat _envoyerAfficheurSerialise(const QString& port, int baud, const QByteArray& trame);

    AfficheurClient() = delete;
};
