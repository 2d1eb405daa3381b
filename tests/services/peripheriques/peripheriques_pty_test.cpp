// The devices over pseudo-terminals that the tests open: the drawer's own port, the pole
// display and its held ports, the scale, display detection and the serial terminal.
#include "services/peripheriques/afficheur_client.h"
#include "services/peripheriques/balance_service.h"
#include "services/peripheriques/port_serie.h"
#include "services/peripheriques/port_serie_factice.h"
#include "services/peripheriques/tiroir_caisse.h"
#include "services/peripheriques/tpe_service.h"
#include "support/attente.h"
#include "support/surveillance_gui.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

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

// Plays a device that sends `trame` every 100 ms from another thread, for as long as it
// lives: whenever the program starts listening, frames come.
class Repetiteur {
public:
    Repetiteur(const Pty& pty, QByteArray trame)
        : fil_([this, &pty, trame = std::move(trame)] {
              while (!fin_) {
                  pty.ecrire(trame);
                  QThread::msleep(100);
              }
          })
    {
    }
    ~Repetiteur()
    {
        fin_ = true;
        fil_.join();
    }

private:
    std::atomic<bool> fin_ = false;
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
    EXPECT_EQ(pty.lire(5000, 5), QByteArray("\x1B\x70\x00\x19\xFA", 5));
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
    EXPECT_EQ(resultat, QStringLiteral("Erreur port %1 : délai dépassé").arg(pty.nom));
    // The write and the drain shared the 300 ms between them; the wall clock only catches a
    // hang, as a loaded machine stretches any wait.
    EXPECT_LE(pilote->delaisEcriture, 300);
    EXPECT_LT(chrono.elapsed(), 10 * 300);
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
    EXPECT_EQ(pty.lire(5000, attendue.size()), attendue);

    // The port stays open between frames.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "TOTAL", "1 500 F", false, false, 1500).result(), std::nullopt);
    EXPECT_EQ(pty.lire(5000, attendue.size()), AfficheurClient::trameTexte(r, "TOTAL", "1 500 F", false, false));
    EXPECT_EQ(pilote->crees, 1);
    EXPECT_EQ(pilote->vivants, 1);

    // The display test.
    EXPECT_EQ(AfficheurClient::testerAfficheur(r, "Cave du Port").result(), std::nullopt);
    EXPECT_EQ(pty.lire(5000, attendue.size()),
              AfficheurClient::trameTexte(r, "Cave du Port", "BIENVENUE !", true, true));

    // Closing the main window releases the port; the next frame opens it again.
    AfficheurClient::fermerPortAfficheur().waitForFinished();
    EXPECT_EQ(pilote->vivants, 0);
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "A", "B", false, false).result(), std::nullopt);
    EXPECT_EQ(pty.lire(5000, attendue.size()), AfficheurClient::trameTexte(r, "A", "B", false, false));
    EXPECT_EQ(pilote->crees, 2);
}

TEST_F(PeripheriquesPty, ChangementDeVitesseRouvreLePort)
{
    TicketPrinterConfig r = afficheur();
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "A", "B", false, false).result(), std::nullopt);
    pty.lire(5000, 41);
    EXPECT_EQ(pty.vitesse(), speed_t(B9600));
    r.afficheurBaud = 19200;
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "C", "D", false, false).result(), std::nullopt);
    EXPECT_EQ(pty.lire(5000, 41), trame(r, "C", "D"));
    EXPECT_EQ(pty.vitesse(), speed_t(B19200));
    EXPECT_EQ(pilote->crees, 2);
    EXPECT_EQ(pilote->vivants, 1);
}

TEST_F(PeripheriquesPty, TroisTramesPendantQueLaPremiereBloqueSeulesLaPremiereEtLaTroisiemePartent)
{
    const TicketPrinterConfig r = afficheur();
    // Held open first, so that the first frame stalls on the held port.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "OUVERT", "", false, false).result(), std::nullopt);
    pty.lire(5000, 41);
    const qsizetype bourre = pty.bloquer();
    ASSERT_GT(bourre, 0);

    const int ecritures = pilote->ecritures;
    auto premier = AfficheurClient::envoyerAfficheur(r, "UN", "", false, false);
    // The sender is in the first frame's write, which the full line holds.
    ATTENDRE_MS(pilote->ecritures == ecritures + 1, 20000);
    const long attentes = attentesDuFil();
    auto deuxieme = AfficheurClient::envoyerAfficheur(r, "DEUX", "", false, false);
    auto troisieme = AfficheurClient::envoyerAfficheur(r, "TROIS", "", false, false);
    // Both came back answered without waiting, while the first frame still stalls.
    EXPECT_EQ(attentesDuFil(), attentes) << "a call waited for the sender";
    EXPECT_TRUE(deuxieme.isFinished());
    EXPECT_TRUE(troisieme.isFinished());
    EXPECT_EQ(deuxieme.result(), std::nullopt);
    EXPECT_FALSE(premier.isFinished());

    // The display reads again.
    const QByteArray recu = pty.lire(20000, bourre + 82);
    EXPECT_EQ(recu.mid(bourre), trame(r, "UN", "") + trame(r, "TROIS", ""));
    EXPECT_EQ(premier.result(), std::nullopt);
    EXPECT_EQ(pilote->crees, 1);
}

TEST_F(PeripheriquesPty, AfficheurRaccrocheUnEnvoiDirectPuisLePortEstRouvert)
{
    const TicketPrinterConfig r = afficheur();
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "A", "", false, false).result(), std::nullopt);
    pty.lire(5000, 41);
    // The line hangs up under the held port (as when the display is unplugged).
    if (::ioctl(pty.esclave, TIOCVHANGUP) != 0) GTEST_SKIP() << "hang-up not allowed here";
    ::close(pty.esclave);
    pty.esclave = ::open(pty.nom.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);

    // The write fails: the port is dropped and this frame goes once through the one-shot.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "B", "", false, false).result(), std::nullopt);
    EXPECT_EQ(pty.lire(5000, 41), trame(r, "B", ""));
    EXPECT_EQ(pilote->crees, 2);
    EXPECT_EQ(pilote->vivants, 0);

    // The next frame holds the port again.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "C", "", false, false).result(), std::nullopt);
    EXPECT_EQ(pty.lire(5000, 41), trame(r, "C", ""));
    EXPECT_EQ(pilote->crees, 3);
    EXPECT_EQ(pilote->vivants, 1);
}

TEST_F(PeripheriquesPty, AfficheurDisparuSonNomEstRefuse)
{
    const TicketPrinterConfig r = afficheur();
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "A", "", false, false).result(), std::nullopt);
    pty.lire(5000, 41);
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
    pty.lire(5000, 41);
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

    // The frames come one per turn of the event loop, a millisecond apart, as a screen's
    // keystrokes would; the watch takes each call's own processor time and any wait on the
    // line from this thread, and each call tells whether the thread left the processor of its
    // own accord meanwhile (on the sender's lock, say).
    SurveillanceGui surveillance;
    int appelsQuiOntAttendu = 0;
    QElapsedTimer cadence;
    cadence.start();
    QList<QFuture<std::optional<QString>>> futurs;
    for (int i = 0; i < 1000; ++i) {
        if (const qint64 avance = qint64(i) * 1'000'000 - cadence.nsecsElapsed(); avance > 0)
            QThread::usleep(unsigned(avance / 1000));
        QCoreApplication::processEvents();
        const long avant = attentesDuFil();
        futurs.append(AfficheurClient::envoyerAfficheur(r, QStringLiteral("ARTICLE %1").arg(i, 4, 10, QLatin1Char('0')),
                                                        "TOTAL", false, false));
        if (attentesDuFil() != avant) ++appelsQuiOntAttendu;
    }
    surveillance.arreter();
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

    // A call never waits for the display (a write or a drain takes hundreds of milliseconds)
    // nor holds the thread: no wait on the line, no call over 100 ms of processor, and one
    // call in a hundred at most that met the sender inside its lock.
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_LE(appelsQuiOntAttendu, 1000 / 100);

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
    pty.lire(5000, 41);
    ASSERT_GT(pty.bloquer(), 0);

    // A frame every 7 ms from the event loop while the sender stalls on the full line, until it
    // drops the port (its write and drain limits, some 1.5 s; closing empties the line): none
    // holds the loop, and none waits for the sender.
    QTimer envois;
    int n = 0;
    int appelsQuiOntAttendu = 0;
    QObject::connect(&envois, &QTimer::timeout, [&] {
        if (pilote->crees > 1) return;
        const long avant = attentesDuFil();
        (void)AfficheurClient::envoyerAfficheur(r, QString::number(++n), "", false, false);
        if (attentesDuFil() != avant) ++appelsQuiOntAttendu;
    });
    SurveillanceGui surveillance;
    envois.start(7);
    ATTENDRE_MS(pilote->crees > 1, 30000);
    envois.stop();
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_GE(n, 2);
    EXPECT_EQ(appelsQuiOntAttendu, 0) << "of " << n << " calls";
    pty.lire(100); // let the stalled frame go
}

TEST_F(PeripheriquesPty, BalanceTramesEtSilence)
{
    TicketPrinterConfig r;
    r.balanceActive = true;
    r.balancePort = pty.nom;
    {
        const Repetiteur balance(pty, "ST,GS,+000.750kg\r\n");
        const PeseeBalance l = BalanceService::lireBalance(r);
        EXPECT_TRUE(l.ok) << l.message.toStdString();
        EXPECT_EQ(l.poids, 0.75);
        EXPECT_EQ(l.message, "Poids lu : 0.750 kg");
    }
    {
        r.balanceProtocole = "toledo";
        r.balanceUnite = "g";
        const Repetiteur balance(pty, "US,GS,+000.750kg\r\n");
        const TestBalance t = BalanceService::testerBalance(r);
        EXPECT_FALSE(t.ok);
        EXPECT_TRUE(t.message.startsWith("Poids instable, réessayez (\"US,GS,+000.750kg")) << t.message.toStdString();
        EXPECT_TRUE(t.message.endsWith("\")")) << t.message.toStdString();
    }
    // Nothing sent: the port listens its 800 ms, then the message.
    pilote->delaisLecture = 0;
    QElapsedTimer chrono;
    chrono.start();
    const PeseeBalance l = BalanceService::lireBalance(r);
    EXPECT_EQ(l.message, "Aucune donnée reçue de la balance");
    EXPECT_EQ(pilote->delaisLecture, BalanceService::ecouteMs);
    EXPECT_GE(chrono.elapsed(), 780);
    EXPECT_LT(chrono.elapsed(), 10 * BalanceService::ecouteMs); // a hang, not a loaded machine
    EXPECT_EQ(pilote->vivants, 0);
}

TEST_F(PeripheriquesPty, DetectionDeLAfficheur)
{
    {
        const Repetiteur afficheur(pty, "  VFD-220 v1.2\r\n");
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
    // Sent as written: no shell, and "?" for what is not ASCII.
    const QByteArray commande = "PAY \"5000\" $HOME `id` ?\r\n";
    QByteArray recu;
    ResultatTpe resultat;
    QElapsedTimer chrono;
    {
        Joueur terminal([&] {
            recu = pty.lire(5000, commande.size());
            pty.ecrire("APPROUVE OK\r\n");
        });
        chrono.start();
        resultat = TpeService::envoyerMontantTpe(r, 5000);
    }
    EXPECT_EQ(recu, commande);
    EXPECT_EQ(resultat, (ResultatTpe{true, "Paiement approuvé par le TPE", true}));
    // The answer came early; the port still listened the terminal's whole second.
    EXPECT_EQ(pilote->delaisLecture, 1000);
    EXPECT_GE(chrono.elapsed(), 1000);
    EXPECT_LT(chrono.elapsed(), 10 * 1000); // a hang, not a loaded machine

    resultat = TpeService::envoyerMontantTpe(r, 5000);
    EXPECT_EQ(resultat.message, "Aucune réponse du TPE (délai dépassé)");
    EXPECT_EQ(pilote->vivants, 0);
}
