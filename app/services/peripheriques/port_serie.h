#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The serial ports of the till's devices (cash drawer, pole display, scale, payment
// terminal). Every call is synchronous and bounded; none throws. A port is reached only by
// a checked name (`PortsSerie::refusNom`), always 8 data bits, no parity, 1 stop bit and no
// flow control.

// One port as the system lists it.
struct InfoPortSerie {
    QString emplacement; // system location, e.g. /dev/ttyUSB0
    QString fabricant;
    QString description;
    bool operator==(const InfoPortSerie&) const = default;
};

// One serial port, used by one thread at a time (the one that made it).
class PortSerie {
public:
    virtual ~PortSerie() = default;
    // Opens the port for reading and writing at `baud`, 8N1, no flow control.
    virtual bool ouvrir(const QString& nom, int baud) = 0;
    // Hands the bytes to the port, waiting at most `delaiMs` for them to leave the program.
    // Returns how many left within the time (a short write is no error), or -1 on an error.
    virtual qint64 ecrire(const QByteArray& octets, int delaiMs) = 0;
    // Waits until everything written has left the port; false on an error or past `delaiMs`.
    virtual bool vider(int delaiMs) = 0;
    // Everything received during `dureeMs`, at most `maximum` bytes.
    virtual QByteArray lire(int dureeMs, int maximum) = 0;
    // Drops what was received before this call.
    virtual void oublierRecu() = 0;
    // Closes the port; bytes not sent yet are dropped.
    virtual void fermer() = 0;
    // The port's own text of its last error.
    virtual QString erreur() const = 0;
};

// Where the ports come from: the system, or a fake in the tests.
class PiloteSerie {
public:
    virtual ~PiloteSerie() = default;
    virtual QList<InfoPortSerie> ports() = 0;
    virtual std::unique_ptr<PortSerie> creer() = 0;
};

// The system's ports through Qt Serial Port.
std::shared_ptr<PiloteSerie> piloteSerieSysteme();

// What a listening one-shot brings back: the bytes, or the French message of its failure.
struct ReceptionSerie {
    QByteArray octets;
    std::optional<QString> erreur;
    bool delaiDepasse = false; // the failure is the overall time limit
};

// The one-shots: a fresh port opened, used and closed in one call, within one time limit.
class PortsSerie {
public:
    static constexpr int delaiEnvoiMs = 5000;

    // The ports of this PC by system location, sorted as text; empty on failure.
    static QStringList listerPortsCom();
    static QList<InfoPortSerie> ports();

    // Why `nom` cannot be used, or none: an empty name gives `messageVide`; a name that is
    // not a character device /dev/tty<letters or digits> or /dev/pts/<n> gives
    // "Port série invalide : « <nom> »".
    static std::optional<QString> refusNom(const QString& nom,
                                           const QString& messageVide = QStringLiteral("Port COM non configuré"));

    // Opens `port`, writes the bytes, waits until they have left, lets the line settle
    // (`_attenteStabilisation`) and closes, within `delaiMs`. None on success, else
    // "Erreur port <port> : <raison>" ("délai dépassé" past the limit).
    static std::optional<QString> envoyer(const QString& port, int baud, const QByteArray& octets,
                                          int delaiMs = delaiEnvoiMs);

    // Opens `port`, writes `octets` (when any), keeps what arrives during `dureeMs` (at most
    // `maximum` bytes) and closes, within `delaiMs`. The name must have been checked.
    static ReceptionSerie echanger(const QString& port, int baud, const QByteArray& octets, int dureeMs,
                                   int maximum, int delaiMs);

    // Milliseconds a line needs after `n` bytes at `baud`: ten bit times a byte, + 20.
    static int _attenteStabilisation(qsizetype n, int baud);
    // Milliseconds that `n` bytes take on the line at `baud`, rounded up.
    static int _dureeTransmission(qsizetype n, int baud);

    // Replaces where the ports come from; without a call, the system's.
    static void composer(std::shared_ptr<PiloteSerie> pilote);
    static std::shared_ptr<PiloteSerie> pilote();

    PortsSerie() = delete;
};
