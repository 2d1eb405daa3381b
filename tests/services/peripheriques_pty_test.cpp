// The devices over pseudo-terminals that the tests open: the drawer's own port, the pole
// display and its held ports, the scale, display detection and the serial terminal.
#include "services/afficheur_client.h"
#include "services/balance_service.h"
#include "services/port_serie.h"
#include "services/port_serie_factice.h"
#include "services/tiroir_caisse.h"
#include "services/tpe_service.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

#include <sys/resource.h>

namespace {

class PeripheriquesPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.valide());
        PortsSerie::composer(pilote);
    }
    void TearDown() override
    {
        AfficheurClient::fermerPortAfficheur().waitForFinished();
        PortsSerie::composer(nullptr);
    }

    TicketPrinterConfig afficheur() const
    {
        TicketPrinterConfig r;
        r.afficheurActif = true;
        r.afficheurPort = pty.nom;
        return r;
    }

    // The frame of the display test lines, as the sender must deliver it.
    static QByteArray trame(const TicketPrinterConfig& r, const QString& l1, const QString& l2)
    {
        return AfficheurClient::trameTexte(r, l1, l2, false, false);
    }

    Pty pty;
    std::shared_ptr<PiloteComptant> pilote = std::make_shared<PiloteComptant>();
};

// Plays a device on the master side from another thread while the call under test blocks.
class Joueur {
public:
    template <class F>
    explicit Joueur(F f) : fil_(std::move(f)) {}
    ~Joueur() { fil_.join(); }

private:
    std::thread fil_;
};

} // namespace

TEST_F(PeripheriquesPty, ImpulsionDuTiroirSurSonProprePort)
{
    TicketPrinterConfig r;
    r.tiroirActif = true;
    r.tiroirViaImprimante = false;
    r.tiroirPort = pty.nom;
    EXPECT_EQ(TiroirCaisse::ouvrir(r, {}), std::nullopt);
    EXPECT_EQ(pty.lire(300, 5), QByteArray("\x1B\x70\x00\x19\xFA", 5));
    EXPECT_EQ(pilote->vivants, 0);

    // Refused names open nothing.
    const int crees = pilote->crees;
    for (const QString& nom : QStringList{"", "COM3", "/dev/pts/1 ; reboot", "/dev/ttyS0`id`"}) {
        r.tiroirPort = nom;
        EXPECT_TRUE(TiroirCaisse::ouvrir(r, {}).has_value()) << nom.toStdString();
    }
    EXPECT_EQ(pilote->crees, crees);

    r.tiroirPort.clear();
    EXPECT_EQ(TiroirCaisse::ouvrir(r, {}), "Port COM non configuré");
    r.tiroirActif = false;
    EXPECT_EQ(TiroirCaisse::ouvrir(r, {}), std::nullopt);
}

TEST_F(PeripheriquesPty, UnEnvoiQueLePortNePrendPasRendLaMainDansSonDelai)
{
    ASSERT_GT(pty.bloquer(), 0);
    QElapsedTimer chrono;
    chrono.start();
    const auto resultat = PortsSerie::envoyer(pty.nom, 9600, QByteArray(64, 'a'), 300);
    EXPECT_LT(chrono.elapsed(), 360);
    EXPECT_EQ(resultat, QStringLiteral("Erreur port %1 : délai dépassé").arg(pty.nom));
    EXPECT_EQ(pilote->vivants, 0);
}

TEST_F(PeripheriquesPty, TramesDeLAfficheurALOctetPresEtPortGarde)
{
    TicketPrinterConfig r = afficheur();
    r.afficheurSautAuto = false;
    r.afficheurProtocole = "personnalise";
    r.afficheurCmdTailleL1 = "1D 21 11";
    r.afficheurCmdTailleReset = "1D 21 00";
    const QByteArray attendue = AfficheurClient::trameTexte(r, "CAVE", "BIENVENUE", true, true);
    ASSERT_EQ(attendue.size(), 48);
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "CAVE", "BIENVENUE", true, true, 0).result(), std::nullopt);
    EXPECT_EQ(pty.lire(500, attendue.size()), attendue);

    // The port stays open between frames.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "TOTAL", "1 500 F", false, false, 1500).result(), std::nullopt);
    EXPECT_EQ(pty.lire(500, attendue.size()), AfficheurClient::trameTexte(r, "TOTAL", "1 500 F", false, false));
    EXPECT_EQ(pilote->crees, 1);
    EXPECT_EQ(pilote->vivants, 1);

    // The display test.
    EXPECT_EQ(AfficheurClient::testerAfficheur(r, "Cave du Port").result(), std::nullopt);
    EXPECT_EQ(pty.lire(500, attendue.size()),
              AfficheurClient::trameTexte(r, "Cave du Port", "BIENVENUE !", true, true));

    // Closing the main window releases the port; the next frame opens it again.
    AfficheurClient::fermerPortAfficheur().waitForFinished();
    EXPECT_EQ(pilote->vivants, 0);
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "A", "B", false, false).result(), std::nullopt);
    EXPECT_EQ(pty.lire(500, attendue.size()), AfficheurClient::trameTexte(r, "A", "B", false, false));
    EXPECT_EQ(pilote->crees, 2);
}

TEST_F(PeripheriquesPty, ChangementDeVitesseRouvreLePort)
{
    TicketPrinterConfig r = afficheur();
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "A", "B", false, false).result(), std::nullopt);
    pty.lire(300, 41);
    EXPECT_EQ(pty.vitesse(), speed_t(B9600));
    r.afficheurBaud = 19200;
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "C", "D", false, false).result(), std::nullopt);
    EXPECT_EQ(pty.lire(300, 41), trame(r, "C", "D"));
    EXPECT_EQ(pty.vitesse(), speed_t(B19200));
    EXPECT_EQ(pilote->crees, 2);
    EXPECT_EQ(pilote->vivants, 1);
}

TEST_F(PeripheriquesPty, TroisTramesPendantQueLaPremiereBloqueSeulesLaPremiereEtLaTroisiemePartent)
{
    const TicketPrinterConfig r = afficheur();
    // Held open first, so that the first frame stalls on the held port.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "OUVERT", "", false, false).result(), std::nullopt);
    pty.lire(300, 41);
    const qsizetype bourre = pty.bloquer();
    ASSERT_GT(bourre, 0);

    QElapsedTimer chrono;
    chrono.start();
    auto premier = AfficheurClient::envoyerAfficheur(r, "UN", "", false, false);
    QThread::msleep(100);
    auto deuxieme = AfficheurClient::envoyerAfficheur(r, "DEUX", "", false, false);
    auto troisieme = AfficheurClient::envoyerAfficheur(r, "TROIS", "", false, false);
    EXPECT_LT(chrono.elapsed(), 150);
    EXPECT_TRUE(deuxieme.isFinished());
    EXPECT_TRUE(troisieme.isFinished());
    EXPECT_EQ(deuxieme.result(), std::nullopt);
    EXPECT_FALSE(premier.isFinished());

    // The display reads again.
    const QByteArray recu = pty.lire(2000, bourre + 82);
    EXPECT_EQ(recu.mid(bourre), trame(r, "UN", "") + trame(r, "TROIS", ""));
    EXPECT_EQ(premier.result(), std::nullopt);
    EXPECT_EQ(pilote->crees, 1);
}

TEST_F(PeripheriquesPty, AfficheurRaccrocheUnEnvoiDirectPuisLePortEstRouvert)
{
    const TicketPrinterConfig r = afficheur();
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "A", "", false, false).result(), std::nullopt);
    pty.lire(300, 41);
    // The line hangs up under the held port (as when the display is unplugged).
    if (::ioctl(pty.esclave, TIOCVHANGUP) != 0) GTEST_SKIP() << "hang-up not allowed here";
    ::close(pty.esclave);
    pty.esclave = ::open(pty.nom.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);

    // The write fails: the port is dropped and this frame goes once through the one-shot.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "B", "", false, false).result(), std::nullopt);
    EXPECT_EQ(pty.lire(500, 41), trame(r, "B", ""));
    EXPECT_EQ(pilote->crees, 2);
    EXPECT_EQ(pilote->vivants, 0);

    // The next frame holds the port again.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "C", "", false, false).result(), std::nullopt);
    EXPECT_EQ(pty.lire(500, 41), trame(r, "C", ""));
    EXPECT_EQ(pilote->crees, 3);
    EXPECT_EQ(pilote->vivants, 1);
}

TEST_F(PeripheriquesPty, AfficheurDisparuSonNomEstRefuse)
{
    const TicketPrinterConfig r = afficheur();
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "A", "", false, false).result(), std::nullopt);
    pty.lire(300, 41);
    pty.fermerMaitre();
    ::close(pty.esclave);
    pty.esclave = -1;
    // The device is gone from the system: its name no longer passes the check.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "B", "", false, false).result(),
              QString::fromUtf8("Port série invalide : « %1 »").arg(pty.nom));
    AfficheurClient::fermerPortAfficheur().waitForFinished();
    EXPECT_EQ(pilote->vivants, 0);
}

// 1,000 frames in one second to a display that reads slowly: every call returns at once and
// the display gets whole frames, in order, the newest last; the GUI thread never waits.
TEST_F(PeripheriquesPty, MilleTramesEnUneSecondeVersUnAfficheurLent)
{
    const TicketPrinterConfig r = afficheur();
    // The sender's thread and the port are there before the count starts.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "OUVERT", "", false, false).result(), std::nullopt);
    pty.lire(300, 41);
    QByteArray recu;
    std::mutex verrou;
    std::atomic<bool> fini = false;
    std::thread lecteur([&] {
        // About 12,000 bytes a second, in small reads: slower than the frames come.
        while (!fini) {
            char tampon[48];
            const ssize_t n = ::read(pty.maitre, tampon, sizeof tampon);
            if (n > 0) {
                std::lock_guard garde(verrou);
                recu.append(tampon, n);
            }
            QThread::msleep(4);
        }
    });

    // Each call's time, and whether the thread left the processor during it (taken away by
    // the scheduler, or waiting on a lock that a preempted thread of the load holds).
    const auto preemptions = [] {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nivcsw + usage.ru_nvcsw;
    };
    QList<qint64> durees;
    qint64 pire = 0;
    QElapsedTimer total;
    total.start();
    QList<QFuture<std::optional<QString>>> futurs;
    for (int i = 0; i < 1000; ++i) {
        if (const qint64 avance = qint64(i) * 1'000'000 - total.nsecsElapsed(); avance > 0)
            QThread::usleep(unsigned(avance / 1000));
        const long avant = preemptions();
        QElapsedTimer appel;
        appel.start();
        futurs.append(AfficheurClient::envoyerAfficheur(r, QStringLiteral("ARTICLE %1").arg(i, 4, 10, QLatin1Char('0')),
                                                        "TOTAL", false, false));
        const qint64 duree = appel.nsecsElapsed();
        pire = std::max(pire, duree);
        if (preemptions() == avant) durees.append(duree);
    }
    const qint64 totalMs = total.elapsed();
    for (auto& f : futurs) EXPECT_EQ(f.result(), std::nullopt);
    // The display goes on reading what the line holds, until the newest frame.
    const QByteArray derniere = AfficheurClient::trameTexte(r, "ARTICLE 0999", "TOTAL", false, false);
    for (QElapsedTimer attente; !attente.isValid() || attente.elapsed() < 20000;) {
        if (!attente.isValid()) attente.start();
        {
            std::lock_guard garde(verrou);
            if (recu.endsWith(derniere)) break;
        }
        QThread::msleep(20);
    }
    fini = true;
    lecteur.join();

    // A call never waits for the display: under 1 ms when it kept the processor, and never
    // long even on a loaded machine (a write or a drain takes hundreds of milliseconds). A
    // virtual machine whose processors are all busy also stops a thread without a switch
    // that it can see, hence the 1 % left to the slowest calls.
    EXPECT_LT(totalMs, 1500);
    ASSERT_GT(durees.size(), 100);
    std::sort(durees.begin(), durees.end());
    EXPECT_LT(durees.at(durees.size() * 99 / 100), 1'000'000);
    EXPECT_LT(pire, 20'000'000) << "slowest call: " << pire << " ns";

    ASSERT_EQ(recu.size() % 41, 0);
    int precedent = -1;
    for (qsizetype i = 0; i < recu.size(); i += 41) {
        const QByteArray une = recu.mid(i, 41);
        ASSERT_EQ(une.at(0), '\x0C');
        ASSERT_TRUE(une.startsWith("\x0C" "ARTICLE ")) << une.toStdString();
        const int numero = une.mid(9, 4).toInt();
        EXPECT_GT(numero, precedent);
        precedent = numero;
    }
    EXPECT_EQ(precedent, 999);
    EXPECT_LT(recu.size() / 41, 1000); // the frames that were overtaken were dropped
}

TEST_F(PeripheriquesPty, UnAfficheurBloqueNeRalentitPasLaBoucleDEvenements)
{
    const TicketPrinterConfig r = afficheur();
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "A", "", false, false).result(), std::nullopt);
    pty.lire(300, 41);
    ASSERT_GT(pty.bloquer(), 0);

    QTimer minuterie;
    minuterie.setTimerType(Qt::PreciseTimer);
    qint64 pireEcart = 0;
    QElapsedTimer depuis;
    depuis.start();
    QObject::connect(&minuterie, &QTimer::timeout, [&] {
        pireEcart = std::max(pireEcart, depuis.restart() - 50);
    });
    minuterie.start(50);
    QTimer envois;
    int n = 0;
    QObject::connect(&envois, &QTimer::timeout, [&] {
        (void)AfficheurClient::envoyerAfficheur(r, QString::number(++n), "", false, false);
    });
    envois.start(7);
    QTest::qWait(1500);
    envois.stop();
    minuterie.stop();
    // 20 ms at most beyond what the machine's load alone costs the timer.
    EXPECT_LE(pireEcart, 20 + retardMinuterieAuRepos(1000)) << "worst lateness: " << pireEcart << " ms";
    pty.lire(100); // let the stalled frame go
}

TEST_F(PeripheriquesPty, BalanceTramesEtSilence)
{
    TicketPrinterConfig r;
    r.balanceActive = true;
    r.balancePort = pty.nom;
    {
        Joueur balance([&] {
            for (int i = 0; i < 6; ++i) {
                pty.ecrire("ST,GS,+000.750kg\r\n");
                QThread::msleep(100);
            }
        });
        const PeseeBalance l = BalanceService::lireBalance(r);
        EXPECT_TRUE(l.ok) << l.message.toStdString();
        EXPECT_EQ(l.poids, 0.75);
        EXPECT_EQ(l.message, "Poids lu : 0.750 kg");
    }
    {
        r.balanceProtocole = "toledo";
        r.balanceUnite = "g";
        Joueur balance([&] {
            for (int i = 0; i < 6; ++i) {
                pty.ecrire("US,GS,+000.750kg\r\n");
                QThread::msleep(100);
            }
        });
        const TestBalance t = BalanceService::testerBalance(r);
        EXPECT_FALSE(t.ok);
        EXPECT_TRUE(t.message.startsWith("Poids instable, réessayez (\"US,GS,+000.750kg")) << t.message.toStdString();
        EXPECT_TRUE(t.message.endsWith("\")")) << t.message.toStdString();
    }
    // Nothing sent: about 800 ms, then the message.
    QElapsedTimer chrono;
    chrono.start();
    const PeseeBalance l = BalanceService::lireBalance(r);
    EXPECT_EQ(l.message, "Aucune donnée reçue de la balance");
    EXPECT_GE(chrono.elapsed(), 780);
    EXPECT_LT(chrono.elapsed(), 1200);
    EXPECT_EQ(pilote->vivants, 0);
}

TEST_F(PeripheriquesPty, DetectionDeLAfficheur)
{
    {
        Joueur afficheur([&] {
            for (int i = 0; i < 4; ++i) {
                pty.ecrire("  VFD-220 v1.2\r\n");
                QThread::msleep(100);
            }
        });
        const std::optional<QString> reponse = AfficheurClient::detecterAfficheur(pty.nom, 9600);
        ASSERT_TRUE(reponse.has_value());
        EXPECT_TRUE(reponse->startsWith("VFD-220 v1.2")) << reponse->toStdString();
    }
    EXPECT_EQ(AfficheurClient::detecterAfficheur(pty.nom, 9600), std::nullopt);
    EXPECT_EQ(AfficheurClient::detecterAfficheur("", 9600), std::nullopt);
    // A port that this process holds for the display is busy for the detection.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(afficheur(), "A", "", false, false).result(), std::nullopt);
    pty.ecrire("PRESENT");
    EXPECT_EQ(AfficheurClient::detecterAfficheur(pty.nom, 9600), std::nullopt);
}

TEST_F(PeripheriquesPty, TpeSerieLaCommandeArriveTelleQuelle)
{
    TicketPrinterConfig r;
    r.tpeActif = true;
    r.tpePort = pty.nom;
    r.tpeTimeoutSecondes = 1;
    r.tpeGabaritCommande = QString::fromUtf8("PAY \"{montant}\" $HOME `id` é\\r\\n");
    QByteArray recu;
    ResultatTpe resultat;
    QElapsedTimer chrono;
    {
        Joueur terminal([&] {
            recu = pty.lire(400, 29);
            pty.ecrire("APPROUVE OK\r\n");
        });
        chrono.start();
        resultat = TpeService::envoyerMontantTpe(r, 5000);
    }
    EXPECT_EQ(recu, "PAY \"5000\" $HOME `id` ?\r\n");
    EXPECT_EQ(resultat, (ResultatTpe{true, "Paiement approuvé par le TPE", true}));
    EXPECT_GE(chrono.elapsed(), 1000);
    EXPECT_LT(chrono.elapsed(), 1200);

    resultat = TpeService::envoyerMontantTpe(r, 5000);
    EXPECT_EQ(resultat.message, "Aucune réponse du TPE (délai dépassé)");
    EXPECT_EQ(pilote->vivants, 0);
}
