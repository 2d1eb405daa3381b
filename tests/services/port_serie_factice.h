#pragma once

#include "services/port_serie.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QString>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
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
    qsizetype bloquer() const
    {
        const int fd = ::open(nom.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return -1;
        qsizetype total = 0;
        const QByteArray bourre(1024, 'x');
        // The line takes more as the system moves what it holds along: full once it has
        // taken nothing for 50 ms.
        QElapsedTimer calme;
        calme.start();
        while (calme.elapsed() < 50) {
            const ssize_t n = ::write(fd, bourre.constData(), size_t(bourre.size()));
            if (n > 0) {
                total += n;
                calme.restart();
            } else {
                QThread::msleep(2);
            }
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

// The system's ports, counted: how many were made and how many are still alive.
class PiloteComptant : public PiloteSerie {
public:
    QList<InfoPortSerie> ports() override { return systeme_->ports(); }
    std::unique_ptr<PortSerie> creer() override
    {
        ++crees;
        ++vivants;
        return std::make_unique<Compte>(systeme_->creer(), vivants);
    }

    std::atomic<int> crees{0};
    std::atomic<int> vivants{0};

private:
    class Compte : public PortSerie {
    public:
        Compte(std::unique_ptr<PortSerie> port, std::atomic<int>& vivants) : port_(std::move(port)), vivants_(vivants)
        {
        }
        ~Compte() override { --vivants_; }
        bool ouvrir(const QString& nom, int baud) override { return port_->ouvrir(nom, baud); }
        qint64 ecrire(const QByteArray& o, int d) override { return port_->ecrire(o, d); }
        bool vider(int d) override { return port_->vider(d); }
        QByteArray lire(int d, int m) override { return port_->lire(d, m); }
        void oublierRecu() override { port_->oublierRecu(); }
        void fermer() override { port_->fermer(); }
        QString erreur() const override { return port_->erreur(); }

    private:
        std::unique_ptr<PortSerie> port_;
        std::atomic<int>& vivants_;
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
            const Mode m = mode();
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
            const Mode m = mode();
            if (m == Mode::Bloque) {
                QThread::msleep(delaiMs);
                return echec(QStringLiteral("délai dépassé"));
            }
            return m == Mode::Normal || echec(QStringLiteral("Input/output error"));
        }
        QByteArray lire(int dureeMs, int maximum) override
        {
            QThread::msleep(dureeMs);
            std::lock_guard garde(pilote_.verrou_);
            return pilote_.appareils_[nom_].reponse.left(maximum);
        }
        void oublierRecu() override {}
        void fermer() override {}
        QString erreur() const override { return erreur_; }

    private:
        Mode mode()
        {
            std::lock_guard garde(pilote_.verrou_);
            return pilote_.appareils_[nom_].mode;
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

// The worst lateness, in milliseconds, of a 50 ms timer of this thread's event loop while
// it turns for `dureeMs`: what the machine's load alone costs, to compare with.
inline qint64 retardMinuterieAuRepos(int dureeMs)
{
    QTimer minuterie;
    minuterie.setTimerType(Qt::PreciseTimer);
    qint64 pire = 0;
    QElapsedTimer depuis;
    QObject::connect(&minuterie, &QTimer::timeout, [&] { pire = std::max(pire, depuis.restart() - 50); });
    depuis.start();
    minuterie.start(50);
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < dureeMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pire;
}
