/*
 * Sends bytes to serial ports and listens on them, with one deadline shared by the steps of a
 * call. envoyer() and echanger() ask the current PiloteSerie for a fresh PortSerie, open it, give
 * each wait the time that is left, then close it. PortQt does this over QSerialPort and keeps its
 * last error text, which the one-shots wrap with the port's name. The driver is shared by the
 * process behind a mutex, made on first use and replaceable through composer(). envoyer() checks
 * the port name itself, whereas echanger() leaves that to its caller.
 */
#include "services/peripheriques/port_serie.h"

#include "core/utils/erreur.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// echec() recognises a timeout by comparing with this text, so a time limit must be reported
// through this constant for depasse_ to be set.
const QString delaiDepasse = QStringLiteral("délai dépassé");

// Never negative: remainingTime() gives -1 for a deadline that does not expire, and Qt's waits
// read -1 as no limit at all.
int restant(const QDeadlineTimer& fin)
{
    return int(std::max<qint64>(0, fin.remainingTime()));
}

QString erreurPort(const QString& port, const QString& raison)
{
    return QStringLiteral("Erreur port %1 : %2").arg(port, raison.trimmed());
}

// A port of the system through Qt Serial Port, driven with its blocking waits.
class PortQt : public PortSerie {
public:
    ~PortQt() override { fermer(); }

    bool ouvrir(const QString& nom, int baud) override
    {
        // The settings are given before open(), which applies them to the line; a value that Qt
        // refuses stops here with the port still closed.
        port_.setPortName(nom);
        if (!port_.setBaudRate(baud) || !port_.setDataBits(QSerialPort::Data8) ||
            !port_.setParity(QSerialPort::NoParity) || !port_.setStopBits(QSerialPort::OneStop) ||
            !port_.setFlowControl(QSerialPort::NoFlowControl))
            return echec(port_.errorString());
        if (!port_.open(QIODevice::ReadWrite)) return echec(port_.errorString());
        return true;
    }

    qint64 ecrire(const QByteArray& octets, int delaiMs) override
    {
        if (!port_.isOpen() || port_.write(octets) != octets.size()) {
            echec(port_.isOpen() ? port_.errorString() : QStringLiteral("port fermé"));
            return -1;
        }
        // Running out of time is no error here, and depasse_ tells it from a real failure. With
        // 100 bytes given and 30 still queued at the limit, the result is 70; the other 30 wait
        // for vider() or are dropped by fermer().
        if (!attendreEcriture(QDeadlineTimer(delaiMs)) && !depasse_) return -1;
        return octets.size() - std::min<qint64>(octets.size(), port_.bytesToWrite());
    }

    bool vider(int delaiMs) override
    {
        const QDeadlineTimer fin(delaiMs);
        if (!attendreEcriture(fin)) return false;
        if (port_.bytesToWrite() > 0) return echec(delaiDepasse);
        // What the program handed over may still sit in the system's queue of the line.
        for (;;) {
            int enAttente = 0;
            // A line that cannot report its queue counts as drained, as there is nothing to poll.
            if (::ioctl(int(port_.handle()), TIOCOUTQ, &enAttente) != 0 || enAttente <= 0) return true;
            if (fin.hasExpired()) return echec(delaiDepasse);
            // Sleeps 1 to 5 ms between two looks at the queue: 3 ms left gives 3, 200 ms left
            // gives 5.
            QThread::msleep(std::min(5, std::max(1, restant(fin))));
        }
    }

    QByteArray lire(int dureeMs, int maximum) override
    {
        const QDeadlineTimer fin(dureeMs);
        QByteArray recu = port_.readAll();
        // Listens for the whole duration unless `maximum` is reached first; a pause between
        // incoming bytes does not end it.
        while (recu.size() < maximum && !fin.hasExpired()) {
            if (port_.waitForReadyRead(std::max(1, restant(fin)))) {
                recu += port_.readAll();
            } else if (port_.error() == QSerialPort::TimeoutError) {
                // Silence during one wait is normal, and clearing the error keeps it from being
                // taken for a failure afterwards.
                port_.clearError();
            } else {
                echec(port_.errorString());
                break;
            }
        }
        // readAll() can bring more than was still wanted, so the surplus is cut off here.
        return recu.left(maximum);
    }

    void oublierRecu() override
    {
        if (!port_.isOpen()) return;
        // clear() drops what the system has queued, readAll() what the program may already have
        // buffered.
        port_.clear(QSerialPort::Input);
        port_.readAll();
    }

    void fermer() override
    {
        // A second call does nothing, which lets the destructor follow an explicit close.
        if (!port_.isOpen()) return;
        // Bytes that a failed write left behind are dropped, so that closing does not wait
        // for a line that does not drain. After a drain there are none.
        int enAttente = 0;
        if (port_.bytesToWrite() > 0 ||
            (::ioctl(int(port_.handle()), TIOCOUTQ, &enAttente) == 0 && enAttente > 0))
            port_.clear(QSerialPort::Output);
        port_.close();
    }

    QString erreur() const override { return erreur_; }

private:
    // Returns false so that callers can record the reason and leave in one statement.
    bool echec(const QString& raison)
    {
        erreur_ = raison;
        depasse_ = raison == delaiDepasse;
        return false;
    }

    // waitForBytesWritten returns after one chunk: wait until nothing is left to hand over.
    bool attendreEcriture(const QDeadlineTimer& fin)
    {
        depasse_ = false;
        while (port_.bytesToWrite() > 0) {
            if (fin.hasExpired()) return echec(delaiDepasse);
            if (port_.waitForBytesWritten(std::max(1, restant(fin)))) continue;
            if (port_.error() == QSerialPort::TimeoutError) {
                port_.clearError();
                continue;
            }
            return echec(port_.errorString());
        }
        return true;
    }

    QSerialPort port_;
    QString erreur_;
    bool depasse_ = false;
};

class PiloteQt : public PiloteSerie {
public:
    QList<InfoPortSerie> ports() override
    {
        QList<InfoPortSerie> liste;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            liste.append({info.systemLocation(), info.manufacturer(), info.description()});
        return liste;
    }

    std::unique_ptr<PortSerie> creer() override { return std::make_unique<PortQt>(); }
};

std::mutex verrou;
// Empty until the first pilote() or composer(); read and written under `verrou`.
std::shared_ptr<PiloteSerie> piloteCompose;

} // namespace

std::shared_ptr<PiloteSerie> piloteSerieSysteme()
{
    return std::make_shared<PiloteQt>();
}

void PortsSerie::composer(std::shared_ptr<PiloteSerie> p)
{
    std::lock_guard garde(verrou);
    piloteCompose = std::move(p);
}

std::shared_ptr<PiloteSerie> PortsSerie::pilote()
{
    // The caller receives its own share of the driver, so a composer() on another thread cannot
    // destroy it during use. After composer(nullptr), the next call here makes the system's driver
    // again.
    std::lock_guard garde(verrou);
    if (!piloteCompose) piloteCompose = piloteSerieSysteme();
    return piloteCompose;
}

QList<InfoPortSerie> PortsSerie::ports()
{
    try {
        return pilote()->ports();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[SERIE] liste des ports :" << messageErreur(e);
        return {};
    } catch (...) {
        return {};
    }
}

QStringList PortsSerie::listerPortsCom()
{
    QStringList noms;
    for (const InfoPortSerie& info : ports())
        if (!info.emplacement.trimmed().isEmpty()) noms.append(info.emplacement.trimmed());
    // Plain text order: /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(noms.begin(), noms.end());
    return noms;
}

std::optional<QString> PortsSerie::refusNom(const QString& nom, const QString& messageVide)
{
    if (nom.isEmpty()) return messageVide;
    // /dev/tty<letters or digits> or /dev/pts/<digits>, checked by hand: the display's
    // sender checks every frame's port on the GUI thread.
    const auto suite = [&](qsizetype debut, bool lettres) {
        // At least one character must follow the prefix, so a bare /dev/tty is refused.
        // /dev/ttyUSB0 and /dev/pts/3 pass; /dev/pts/a fails for its letter and /dev/tty/x for its
        // slash.
        if (nom.size() <= debut) return false;
        for (qsizetype i = debut; i < nom.size(); ++i) {
            const char16_t c = nom.at(i).unicode();
            const bool chiffre = c >= u'0' && c <= u'9';
            const bool lettre = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            if (!chiffre && !(lettres && lettre)) return false;
        }
        return true;
    };
    const QString tty = QStringLiteral("/dev/tty");
    const QString pts = QStringLiteral("/dev/pts/");
    const bool forme = (nom.startsWith(tty) && suite(tty.size(), true)) || (nom.startsWith(pts) && suite(pts.size(), false));
    struct stat etat {};
    // The shape is tested first, so the file system is asked only about well-formed names. An
    // adapter that was unplugged, and whose node is gone, gets the same refusal as a badly formed
    // name.
    if (forme && ::stat(nom.toLocal8Bit().constData(), &etat) == 0 && S_ISCHR(etat.st_mode)) return std::nullopt;
    return QStringLiteral("Port série invalide : « %1 »").arg(nom);
}

int PortsSerie::_dureeTransmission(qsizetype n, int baud)
{
    // Avoids a division by zero: a null or negative speed gives 0, which leaves
    // _attenteStabilisation() with its 20 ms alone.
    if (baud <= 0) return 0;
    // Ten bits a byte times 1000 ms a second make the 10000. For 20 bytes at 9600 baud, 200000 /
    // 9600 = 20.8 is rounded up to 21, and _attenteStabilisation() then gives 41.
    return int(std::ceil(double(n) * 10000.0 / double(baud)));
}

int PortsSerie::_attenteStabilisation(qsizetype n, int baud)
{
    return _dureeTransmission(n, baud) + 20;
}

std::optional<QString> PortsSerie::envoyer(const QString& port, int baud, const QByteArray& octets, int delaiMs)
{
    if (auto refus = refusNom(port)) return refus;
    try {
        // Started before the port is opened, so time spent opening comes off the waits that
        // follow.
        const QDeadlineTimer fin(delaiMs);
        const std::unique_ptr<PortSerie> p = pilote()->creer();
        if (!p->ouvrir(port, baud)) return erreurPort(port, p->erreur());
        std::optional<QString> resultat;
        // A short write is not negative, so it goes on to vider(), which waits for the rest or
        // reports the limit.
        if (p->ecrire(octets, restant(fin)) < 0 || !p->vider(restant(fin))) {
            // Once the limit has passed it is the reason given, whatever text the port holds.
            resultat = erreurPort(port, fin.hasExpired() ? delaiDepasse : p->erreur());
        } else {
            const int attente = _attenteStabilisation(octets.size(), baud);
            QThread::msleep(std::min(attente, restant(fin)));
            if (attente > restant(fin) + 1) resultat = erreurPort(port, delaiDepasse);
        }
        p->fermer();
        return resultat;
    } catch (const std::exception& e) {
        return QStringLiteral("Erreur COM : ") + messageErreur(e);
    } catch (...) {
        return QStringLiteral("Erreur COM : erreur inattendue");
    }
}

ReceptionSerie PortsSerie::echanger(const QString& port, int baud, const QByteArray& octets, int dureeMs,
                                    int maximum, int delaiMs)
{
    ReceptionSerie r;
    try {
        const QDeadlineTimer fin(delaiMs);
        const std::unique_ptr<PortSerie> p = pilote()->creer();
        if (!p->ouvrir(port, baud)) {
            r.erreur = erreurPort(port, p->erreur());
            return r;
        }
        // Must come before the write: bytes left from earlier would otherwise be read as the
        // answer to this one.
        p->oublierRecu();
        if (!octets.isEmpty() && (p->ecrire(octets, restant(fin)) < 0 || !p->vider(restant(fin)))) {
            r.delaiDepasse = fin.hasExpired();
            r.erreur = erreurPort(port, r.delaiDepasse ? delaiDepasse : p->erreur());
            p->fermer();
            return r;
        }
        // With 300 ms to listen and 200 ms left, the port is heard for 200 ms, the bytes are
        // discarded and the call fails.
        if (dureeMs > restant(fin)) {
            // The listening would end past the limit: listen until the limit, then give up.
            p->lire(restant(fin), maximum);
            p->fermer();
            r.delaiDepasse = true;
            r.erreur = erreurPort(port, delaiDepasse);
            return r;
        }
        r.octets = p->lire(dureeMs, maximum);
        p->fermer();
        return r;
    } catch (const std::exception& e) {
        r.erreur = QStringLiteral("Erreur COM : ") + messageErreur(e);
    } catch (...) {
        r.erreur = QStringLiteral("Erreur COM : erreur inattendue");
    }
    return r;
}
