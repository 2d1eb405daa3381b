#pragma once

#include "services/peripheriques/port_serie.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

// A pseudo-terminal: the program opens `nom` (the slave) as a serial port, the test plays
// the device on the master side. Both sides are raw; the test keeps the slave open too, so
// the device side stays alive between the program's openings.
struct Pty {
    int maitre = -1;
    int esclave = -1;
    QString nom;

    Pty()
    {
        char chemin[256] = {};
        if (::openpty(&maitre, &esclave, chemin, nullptr, nullptr) != 0) return;
        nom = QString::fromLocal8Bit(chemin);
        termios t{};
        ::tcgetattr(esclave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(esclave, TCSANOW, &t);
        ::fcntl(maitre, F_SETFL, ::fcntl(maitre, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        fermerMaitre();
        if (esclave >= 0) ::close(esclave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool valide() const { return maitre >= 0; }
    void fermerMaitre()
    {
        if (maitre >= 0) ::close(maitre);
        maitre = -1;
    }

    // What the program sent, read for `dureeMs` (or until `attendus` bytes came).
    QByteArray lire(int dureeMs, qsizetype attendus = -1) const
    {
        QByteArray recu;
        const QDeadlineTimer fin(dureeMs);
        while (!fin.hasExpired() && (attendus < 0 || recu.size() < attendus)) {
            char tampon[4096];
            const ssize_t n = ::read(maitre, tampon, sizeof tampon);
            if (n > 0) recu.append(tampon, n);
            else QThread::msleep(2);
        }
        return recu;
    }

    // Sends bytes as the device.
    void ecrire(const QByteArray& octets) const
    {
        if (::write(maitre, octets.constData(), size_t(octets.size())) < 0) return;
    }

    // Fills the line until the program's writes block: nothing is read on the master side.
    // The system moves what the line holds on to the master side's buffer in the background,
    // which makes room again: the line is full once a write is refused and that buffer is
    // full too (or, should the system's buffer differ, once nothing moved for a second).
    qsizetype bloquer() const
    {
        const int fd = ::open(nom.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return -1;
        constexpr int tamponMaitre = 4095; // the line discipline's buffer, less one
        qsizetype total = 0;
        const QByteArray bourre(1024, 'x');
        QElapsedTimer calme;
        calme.start();
        for (;;) {
            const ssize_t n = ::write(fd, bourre.constData(), size_t(bourre.size()));
            if (n > 0) {
                total += n;
                calme.restart();
                continue;
            }
            int cote = 0;
            if ((::ioctl(maitre, FIONREAD, &cote) == 0 && cote >= tamponMaitre) || calme.elapsed() >= 1000) break;
            QThread::msleep(2);
        }
        ::close(fd);
        return total;
    }

    speed_t vitesse() const
    {
        termios t{};
        ::tcgetattr(esclave, &t);
        return ::cfgetospeed(&t);
    }
};

// The system's ports, counted: how many were made and how many are still alive, and what the
// program asked of them: the writes begun, and the milliseconds of waiting it allowed their
// writes and drains, and their reads. What the program allows its ports is its time budget,
// which a loaded machine does not change.
class PiloteComptant : public PiloteSerie {
public:
    QList<InfoPortSerie> ports() override { return systeme_->ports(); }
    std::unique_ptr<PortSerie> creer() override
    {
        ++crees;
        ++vivants;
        return std::make_unique<Compte>(systeme_->creer(), *this);
    }

    std::atomic<int> crees{0};
    std::atomic<int> vivants{0};
    std::atomic<int> ecritures{0};
    std::atomic<qint64> delaisEcriture{0};
    std::atomic<qint64> delaisLecture{0};

private:
    class Compte : public PortSerie {
    public:
        Compte(std::unique_ptr<PortSerie> port, PiloteComptant& pilote) : port_(std::move(port)), pilote_(pilote) {}
        ~Compte() override { --pilote_.vivants; }
        bool ouvrir(const QString& nom, int baud) override { return port_->ouvrir(nom, baud); }
        qint64 ecrire(const QByteArray& o, int d) override
        {
            ++pilote_.ecritures;
            pilote_.delaisEcriture += d;
            return port_->ecrire(o, d);
        }
        bool vider(int d) override
        {
            pilote_.delaisEcriture += d;
            return port_->vider(d);
        }
        QByteArray lire(int d, int m) override
        {
            pilote_.delaisLecture += d;
            return port_->lire(d, m);
        }
        void oublierRecu() override { port_->oublierRecu(); }
        void fermer() override { port_->fermer(); }
        QString erreur() const override { return port_->erreur(); }

    private:
        std::unique_ptr<PortSerie> port_;
        PiloteComptant& pilote_;
    };

    std::shared_ptr<PiloteSerie> systeme_ = piloteSerieSysteme();
};

// A fake device on a named port: it takes the bytes, or stalls, or refuses to open, or is
// unplugged (its writes fail and it cannot be opened).
class PiloteFactice : public PiloteSerie {
public:
    enum class Mode { Normal, Bloque, EchecOuverture, Debranche };

    struct Appareil {
        Mode mode = Mode::Normal;
        QByteArray recu;    // every byte taken
        QByteArray reponse; // what it sends once opened
        int ouvertures = 0;
        qint64 attente = 0; // ms of waiting the program allowed its writes, drains and reads
    };

    QList<InfoPortSerie> liste;

    QList<InfoPortSerie> ports() override
    {
        std::lock_guard garde(verrou_);
        return liste;
    }
    std::unique_ptr<PortSerie> creer() override { return std::make_unique<PortFactice>(*this); }

    void regler(const QString& nom, Mode mode, const QByteArray& reponse = {})
    {
        std::lock_guard garde(verrou_);
        appareils_[nom].mode = mode;
        appareils_[nom].reponse = reponse;
    }
    Appareil appareil(const QString& nom)
    {
        std::lock_guard garde(verrou_);
        return appareils_[nom];
    }

private:
    class PortFactice : public PortSerie {
    public:
        explicit PortFactice(PiloteFactice& pilote) : pilote_(pilote) {}
        bool ouvrir(const QString& nom, int) override
        {
            std::lock_guard garde(pilote_.verrou_);
            Appareil& a = pilote_.appareils_[nom];
            if (a.mode == Mode::EchecOuverture) return echec(QStringLiteral("Permission denied"));
            if (a.mode == Mode::Debranche) return echec(QStringLiteral("No such file or directory"));
            ++a.ouvertures;
            nom_ = nom;
            return true;
        }
        qint64 ecrire(const QByteArray& octets, int delaiMs) override
        {
            const Mode m = noter(delaiMs);
            if (m == Mode::Debranche) return echec(QStringLiteral("Input/output error")), -1;
            if (m == Mode::Bloque) {
                QThread::msleep(delaiMs);
                return 0;
            }
            std::lock_guard garde(pilote_.verrou_);
            pilote_.appareils_[nom_].recu += octets;
            return octets.size();
        }
        bool vider(int delaiMs) override
        {
            const Mode m = noter(delaiMs);
            if (m == Mode::Bloque) {
                QThread::msleep(delaiMs);
                return echec(QStringLiteral("délai dépassé"));
            }
            return m == Mode::Normal || echec(QStringLiteral("Input/output error"));
        }
        QByteArray lire(int dureeMs, int maximum) override
        {
            noter(dureeMs);
            QThread::msleep(dureeMs);
            std::lock_guard garde(pilote_.verrou_);
            return pilote_.appareils_[nom_].reponse.left(maximum);
        }
        void oublierRecu() override {}
        void fermer() override {}
        QString erreur() const override { return erreur_; }

    private:
        // Notes the wait allowed to a call and gives the device's mode.
        Mode noter(int delaiMs)
        {
            std::lock_guard garde(pilote_.verrou_);
            Appareil& a = pilote_.appareils_[nom_];
            a.attente += delaiMs;
            return a.mode;
        }
        bool echec(const QString& raison)
        {
            erreur_ = raison;
            return false;
        }
        PiloteFactice& pilote_;
        QString nom_;
        QString erreur_;
    };

    std::mutex verrou_;
    std::map<QString, Appareil> appareils_;
};

// How many times this thread has left the processor of its own accord (on a lock, a sleep, a
// file or a device): a call across which it did not change never waited. A loaded machine
// takes the processor away from a thread, which is not counted here.
inline long attentesDuFil()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}
