// Benchmark of the till's devices and the ticket transports, without any hardware: serial
// devices on pseudo-terminals and on fake ports, a payment terminal and printers on
// loopback, a Bluetooth link that never answers and a stand-in `lp` that never ends.
//
//   bench_peripheriques
//
// For each time limit, the time the call took beside its limit, as a ratio; for the pole
// display's sender, each call's time while 1,000 frames go to a slow display, and the
// lateness of a 50 ms timer on the GUI thread while frames go to a blocked display, beside
// the same timer at rest. The tests check the limits by what the program allows its devices
// and the GUI thread by its own work; these are the speeds, on a machine at rest.
// Targets: every limit kept within 1.2 × (the scale's listening within 1.5 ×, a network
// printer within 1.2 × its limit + 100 ms), a display call within 1 ms at the 99th
// percentile and 20 ms at worst, the 1,000 frames handed over within 1.5 s, the timer no
// more than 20 ms later than at rest. Exit code 1 when one is missed.

#include "outils_bench.h"
#include "services/peripheriques/port_serie_factice.h"

#include "services/peripheriques/afficheur_client.h"
#include "services/peripheriques/balance_service.h"
#include "services/peripheriques/port_serie.h"
#include "services/peripheriques/tpe_service.h"
#include "services/peripheriques/transports_impression.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

bool atteint = true;

void ecrire(const QString& ligne)
{
    std::printf("%s\n", ligne.toUtf8().constData());
    std::fflush(stdout);
}

QString nombre(double v, int decimales = 2)
{
    return QLocale(QLocale::French).toString(v, 'f', decimales);
}

qint64 chronometrer(const std::function<void()>& f)
{
    QElapsedTimer chrono;
    chrono.start();
    f();
    return chrono.elapsed();
}

// One time limit: the time taken beside the limit.
void limite(const QString& nom, qint64 ms, int limiteMs, double cible = 1.2)
{
    const double rapport = double(ms) / double(limiteMs);
    const bool ok = rapport <= cible;
    atteint = atteint && ok;
    ecrire(QStringLiteral("%1 : %2 ms pour une limite de %3 ms, rapport %4 (cible %5)%6")
               .arg(nom)
               .arg(ms)
               .arg(limiteMs)
               .arg(nombre(rapport), nombre(cible, 1), ok ? QString() : QStringLiteral(" : DÉPASSÉ")));
}

TicketPrinterConfig afficheur(const Pty& pty)
{
    TicketPrinterConfig r;
    r.afficheurActif = true;
    r.afficheurPort = pty.nom;
    return r;
}

void portsSerie()
{
    {
        Pty pty;
        pty.bloquer();
        const qint64 ms = chronometrer([&] { PortsSerie::envoyer(pty.nom, 9600, QByteArray(64, 'a'), 300); });
        limite(QStringLiteral("envoi direct, ligne pleine"), ms, 300);
    }
    {
        Pty pty; // a name that passes the check
        auto pilote = std::make_shared<PiloteFactice>();
        PortsSerie::composer(pilote);
        pilote->regler(pty.nom, PiloteFactice::Mode::Bloque);
        limite(QStringLiteral("envoi direct, port factice bloqué"),
               chronometrer([&] { PortsSerie::envoyer(pty.nom, 9600, "abc", 400); }), 400);

        pilote->regler(pty.nom, PiloteFactice::Mode::Normal);
        const TicketPrinterConfig r = afficheur(pty);
        AfficheurClient::envoyerAfficheur(r, "A", "", false, false).waitForFinished();
        pilote->regler(pty.nom, PiloteFactice::Mode::Bloque);
        const int borne = AfficheurClient::limiteEcritureMs + 1000 + PortsSerie::_dureeTransmission(41, 9600) +
                          PortsSerie::delaiEnvoiMs;
        limite(QStringLiteral("afficheur qui ne se vide plus"),
               chronometrer([&] { AfficheurClient::envoyerAfficheur(r, "B", "", false, false).waitForFinished(); }),
               borne);
        AfficheurClient::fermerPortAfficheur().waitForFinished();
        PortsSerie::composer(nullptr);
    }
    {
        Pty pty;
        TicketPrinterConfig r;
        r.balanceActive = true;
        r.balancePort = pty.nom;
        limite(QStringLiteral("balance muette"), chronometrer([&] { BalanceService::lireBalance(r); }),
               BalanceService::ecouteMs, 1.5);
    }
    {
        Pty pty;
        TicketPrinterConfig r;
        r.tpeActif = true;
        r.tpePort = pty.nom;
        r.tpeTimeoutSecondes = 1;
        std::thread terminal([&] {
            pty.lire(5000, TpeService::_construireCommande(r.tpeGabaritCommande, 5000).size());
            pty.ecrire("APPROUVE OK\r\n");
        });
        const qint64 ms = chronometrer([&] { TpeService::envoyerMontantTpe(r, 5000); });
        terminal.join();
        limite(QStringLiteral("TPE série, réponse attendue jusqu'au bout"), ms, 1000);
    }
}

// 1,000 frames in one second to a display that reads slowly: each call's time.
void milleTrames()
{
    Pty pty;
    const TicketPrinterConfig r = afficheur(pty);
    AfficheurClient::envoyerAfficheur(r, "OUVERT", "", false, false).waitForFinished();
    pty.lire(5000, 41);
    std::atomic<bool> fini = false;
    std::thread lecteur([&] {
        while (!fini) {
            char tampon[48];
            (void)::read(pty.maitre, tampon, sizeof tampon);
            QThread::msleep(4);
        }
    });
    QList<qint64> durees;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < 1000; ++i) {
        if (const qint64 avance = qint64(i) * 1'000'000 - total.nsecsElapsed(); avance > 0)
            QThread::usleep(unsigned(avance / 1000));
        QElapsedTimer appel;
        appel.start();
        (void)AfficheurClient::envoyerAfficheur(r, QStringLiteral("ARTICLE %1").arg(i, 4, 10, QLatin1Char('0')),
                                                "TOTAL", false, false);
        durees << appel.nsecsElapsed();
    }
    const qint64 totalMs = total.elapsed();
    fini = true;
    lecteur.join();
    AfficheurClient::fermerPortAfficheur().waitForFinished();
    std::sort(durees.begin(), durees.end());
    const double p99 = double(durees.at(durees.size() * 99 / 100)) / 1e6;
    const double pire = double(durees.last()) / 1e6;
    const bool ok = p99 <= 1 && pire <= 20 && totalMs <= 1500;
    atteint = atteint && ok;
    ecrire(QStringLiteral("afficheur lent, 1 000 trames : appel %1 ms au 99e centile (cible 1), %2 ms au pire "
                          "(cible 20), %3 ms en tout, rapport %4 à la seconde (cible 1,5)%5")
               .arg(nombre(p99, 3), nombre(pire, 1))
               .arg(totalMs)
               .arg(nombre(double(totalMs) / 1000.0), ok ? QString() : QStringLiteral(" : DÉPASSÉ")));
}

// The lateness of the GUI timer while a frame goes every 7 ms to a display that takes nothing,
// beside the same timer at rest.
void afficheurBloque()
{
    Veilleur veilleur;
    veilleur.remettre();
    attendre([] { return false; }, 1000);
    const qint64 repos = veilleur.retard();

    Pty pty;
    const TicketPrinterConfig r = afficheur(pty);
    AfficheurClient::envoyerAfficheur(r, "A", "", false, false).waitForFinished();
    pty.lire(5000, 41);
    pty.bloquer();
    QTimer envois;
    int n = 0;
    QObject::connect(&envois, &QTimer::timeout,
                     [&] { (void)AfficheurClient::envoyerAfficheur(r, QString::number(++n), "", false, false); });
    veilleur.remettre();
    envois.start(7);
    attendre([] { return false; }, 1500);
    envois.stop();
    const qint64 bloque = veilleur.retard();
    pty.lire(100);
    AfficheurClient::fermerPortAfficheur().waitForFinished();
    const bool ok = bloque <= repos + 20;
    atteint = atteint && ok;
    ecrire(QStringLiteral("afficheur bloqué, une trame toutes les 7 ms : minuteur de 50 ms en retard de %1 ms au "
                          "pire, %2 ms au repos (cible : 20 ms de plus au plus)%3")
               .arg(bloque)
               .arg(repos)
               .arg(ok ? QString() : QStringLiteral(" : DÉPASSÉ")));
}

// The payment terminal on loopback, called on a worker while the GUI loop turns.
void tpeReseau()
{
    QTcpServer terminal;
    terminal.listen(QHostAddress::LocalHost);
    QObject::connect(&terminal, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = terminal.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (s->readAll().endsWith('\n')) s->write("OK\r\n");
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    TicketPrinterConfig r;
    r.tpeActif = true;
    r.tpeConnexion = "reseau";
    r.tpeIp = "127.0.0.1";
    r.tpeIpPort = terminal.serverPort();
    r.tpeTimeoutSecondes = 1;
    Veilleur veilleur;
    veilleur.remettre();
    QElapsedTimer chrono;
    chrono.start();
    auto futur = QtConcurrent::run([r] { return TpeService::envoyerMontantTpe(r, 12500); });
    attendre([&] { return futur.isFinished(); });
    limite(QStringLiteral("TPE réseau, réponse attendue jusqu'au bout"), chrono.elapsed(), 1000);
    ecrire(QStringLiteral("  minuteur de 50 ms pendant ce temps : %1 ms de retard au pire").arg(veilleur.retard()));
}

// A Bluetooth link that never answers the connection, or never confirms the bytes.
class CanalMuet : public CanalBluetooth {
public:
    explicit CanalMuet(bool connecter) : connecter_(connecter) {}
    void connecter(const QString&) override
    {
        if (connecter_) QTimer::singleShot(0, this, &CanalBluetooth::connecte);
    }
    qint64 ecrire(const QByteArray& octets) override { return octets.size(); }
    void fermer() override {}

private:
    bool connecter_;
};

class PiloteMuet : public PiloteBluetooth {
public:
    bool connecter = false;
    std::unique_ptr<CanalBluetooth> ouvrirCanal() override { return std::make_unique<CanalMuet>(connecter); }
    QList<AppareilBluetooth> appareilsAppaires(int) override { return {}; }
};

void imprimantes()
{
    const DelaisImpression delais{1000, 1000, 1000, 1000, 2000, 1000};
    {
        // A network printer that accepts the connection and never reads.
        const int ecoute = ::socket(AF_INET, SOCK_STREAM, 0);
        const int petit = 4096;
        ::setsockopt(ecoute, SOL_SOCKET, SO_RCVBUF, &petit, sizeof petit);
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse);
        ::listen(ecoute, 1);
        socklen_t taille = sizeof adresse;
        ::getsockname(ecoute, reinterpret_cast<sockaddr*>(&adresse), &taille);
        const QByteArray enorme(64 * 1024 * 1024, 'x');
        const qint64 ms = chronometrer(
            [&] { envoyerReseau(enorme, QStringLiteral("127.0.0.1"), ntohs(adresse.sin_port), delais); });
        ::close(ecoute);
        limite(QStringLiteral("imprimante réseau qui ne lit jamais"), ms, delais.envoiReseau + 100);
    }
    {
        PiloteMuet pilote;
        limite(QStringLiteral("Bluetooth, connexion sans réponse"), chronometrer([&] {
                   envoyerBluetooth("x", QStringLiteral("00:11:22:33:44:55"), QStringLiteral("POS-58"), pilote, delais);
               }),
               delais.connexionBluetooth);
        pilote.connecter = true;
        limite(QStringLiteral("Bluetooth, envoi jamais confirmé"), chronometrer([&] {
                   envoyerBluetooth("x", QStringLiteral("00:11:22:33:44:55"), QStringLiteral("POS-58"), pilote, delais);
               }),
               delais.ecritureBluetooth);
    }
    {
        // A stand-in `lp` first on PATH that takes the document and never ends.
        QTemporaryDir bin;
        QFile lp(bin.filePath(QStringLiteral("lp")));
        lp.open(QIODevice::WriteOnly);
        lp.write("#!/bin/sh\ncat > /dev/null\nexec sleep 30\n");
        lp.close();
        lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray chemin = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ':' + chemin);
        const auto pont = pontImpressionSysteme([] { return QStringList{QStringLiteral("Caisse 80")}; });
        const qint64 ms = chronometrer([&] {
            try {
                pont->imprimerPdf(QStringLiteral("Caisse 80"), "%PDF-1.7\n%%EOF\n", QStringLiteral("Ticket"),
                                  delais.travailSysteme);
            } catch (const EchecTravailSysteme&) {
            }
        });
        qputenv("PATH", chemin);
        limite(QStringLiteral("lp qui ne finit jamais"), ms, delais.travailSysteme);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    portsSerie();
    milleTrames();
    afficheurBloque();
    tpeReseau();
    imprimantes();
    ecrire(atteint ? QStringLiteral("Cibles atteintes.") : QStringLiteral("Cibles manquées."));
    return atteint ? 0 : 1;
}
