#include "documents/tickets_support.h"

#include "documents/tickets_escpos.h"
#include "main/impression_documents.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "support/surveillance_gui.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A system printer bridge that keeps what it is given.
class PontFactice : public PontImpression {
public:
    // Real and virtual printers are mixed: the service's own list must keep three of these seven,
    // in this order.
    QStringList noms = {"Microsoft Print to PDF", "Caisse 80", "HP Fax", "Cups-PDF", "Bureau A4",
                        "AnyDesk Printer", "EPSON TM-T20"};
    // These hold the last job received. An `imprimante` that is still empty shows that no job
    // reached the bridge.
    QString imprimante;
    QByteArray document;
    QString titre;

    QStringList imprimantes() override { return noms; }
    void imprimerPdf(const QString& i, const QByteArray& pdf, const QString& t, int) override
    {
        imprimante = i;
        document = pdf;
        titre = t;
    }
    void envoyerBrut(const QString& i, const QByteArray& octets, const QString& t, int) override
    {
        imprimante = i;
        document = octets;
        titre = t;
    }
};

// A Bluetooth link whose behaviour each test chooses.
struct ScenarioBluetooth {
    // With `Muette` neither signal ever comes, so the time limit alone can end the attempt.
    enum Connexion { Accepte, Refuse, Muette } connexion = Accepte;
    // `Refusee` and `Partielle` show in the value returned by the write; `JamaisConfirmee` takes
    // all the bytes but never emits `ecrit`.
    enum Ecriture { Confirme, Refusee, Partielle, JamaisConfirmee } ecriture = Confirme;
    QByteArray recu;
    bool ferme = false;
};

class CanalFactice : public CanalBluetooth {
public:
    // The scenario is held by reference because the channel belongs to the service, while the test
    // reads `recu` and `ferme` after the print is over.
    explicit CanalFactice(ScenarioBluetooth& s) : s_(s) {}
    void connecter(const QString&) override
    {
        // A timer of zero sends the signal from the event loop, after this call has returned, as a
        // real link would. Sent from inside the call, it would be missed by a caller that starts
        // waiting afterwards.
        if (s_.connexion == ScenarioBluetooth::Accepte) QTimer::singleShot(0, this, &CanalBluetooth::connecte);
        if (s_.connexion == ScenarioBluetooth::Refuse)
            QTimer::singleShot(0, this, [this] { emit echec("appareil introuvable"); });
    }
    qint64 ecrire(const QByteArray& o) override
    {
        switch (s_.ecriture) {
        case ScenarioBluetooth::Refusee: return -1;
        case ScenarioBluetooth::Partielle: s_.recu = o.left(3); return 3;
        case ScenarioBluetooth::JamaisConfirmee: s_.recu = o; return o.size();
        case ScenarioBluetooth::Confirme:
            // The size is copied into the timer's function, since `o` may be gone by the time it
            // runs.
            s_.recu = o;
            QTimer::singleShot(0, this, [this, n = o.size()] { emit ecrit(n); });
            return o.size();
        }
        return -1;
    }
    void fermer() override { s_.ferme = true; }

private:
    ScenarioBluetooth& s_;
};

// The unnamed namespace keeps this class apart from the serial driver of the same name in
// port_serie_factice.h. Every channel it opens shares the one `scenario`, which a test sets again
// before each print.
class PiloteFactice : public PiloteBluetooth {
public:
    ScenarioBluetooth scenario;
    std::unique_ptr<CanalBluetooth> ouvrirCanal() override { return std::make_unique<CanalFactice>(scenario); }
    QList<AppareilBluetooth> appareilsAppaires(int) override { return {{"POS-58", "00:11:22:33:44:55"}}; }
};

// Runs `appel` on a worker thread while the main thread's event loop turns, watched: the
// main thread must stay free throughout. Gives the result, and the time taken in `ms`.
template <class F>
auto mesurer(F appel, qint64* ms = nullptr)
{
    QElapsedTimer chrono;
    chrono.start();
    SurveillanceGui surveillance;
    // What `appel` captures by reference stays alive, because this function does not return before
    // the worker has finished.
    auto futur = QtConcurrent::run(appel);
    while (!futur.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The watch stops before its verdict is read, so that the checks themselves are not counted
    // against the main thread.
    surveillance.arreter();
    if (ms) *ms = chrono.elapsed();
    EXPECT_GUI_LIBRE(surveillance, 100);
    return futur.result();
}

// A time limit that ran out ends the call well before five times that limit, whatever the
// machine's load; the default limits (10 s and more) would not. A hang, not a speed.
constexpr int horsDelai(int limiteMs)
{
    // A limit of 1000 ms gives a bound of 5000, still under the 10 s of the default limits: a call
    // that ignored the test's limits would go over it.
    return 5 * limiteMs;
}

class DistributionTickets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dossier_.isValid());
        // The root must be set before `appliquer` below, which writes the settings file there.
        qputenv("TARMELON_RACINE", dossier_.path().toUtf8());
        pont = std::make_shared<PontFactice>();
        bluetooth = std::make_shared<PiloteFactice>();
        // Short limits, so that the cases that run into them end in a second or two.
        delais = DelaisImpression{1000, 1000, 1000, 1000, 2000, 1000};
        TicketPrinterService::composer({pont, bluetooth, delais, {}});
        reglages.actif = true;
        reglages.wifiIp = "127.0.0.1";
        appliquer();
    }
    void TearDown() override { TicketPrinterService::viderCache(); }

    // Both steps are needed: saving does not touch the cache, and the service would go on printing
    // with the former settings.
    void appliquer()
    {
        reglages.sauvegarder();
        TicketPrinterService::viderCache();
    }

    QTemporaryDir dossier_;
    std::shared_ptr<PontFactice> pont;
    std::shared_ptr<PiloteFactice> bluetooth;
    DelaisImpression delais;
    TicketPrinterConfig reglages;
};

// Gives the text after "champ:" in the tool's output, or an empty string if the field is not
// there, so a tool that could not run shows up as a failed comparison.
QString pdfinfo(const QByteArray& pdf, const QString& champ)
{
    QTemporaryDir d;
    QFile f(d.filePath("t.pdf"));
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    // Closing writes out what is still buffered; the tool, a separate process, would otherwise
    // read a short file.
    f.close();
    QProcess p;
    p.start("pdfinfo", {f.fileName()});
    p.waitForFinished(10000);
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (l.startsWith(champ + ":")) return l.mid(champ.size() + 1).trimmed();
    return {};
}

QString pdftotext(const QByteArray& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-", "-"});
    p.waitForStarted();
    p.write(pdf);
    // Ends the tool's input. Without it the tool would wait for more, and the call below would use
    // up its ten seconds.
    p.closeWriteChannel();
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST_F(DistributionTickets, LImprimanteReseauRecoitExactementLesOctetsDuTicket)
{
    QTcpServer serveur;
    // Port 0 lets the system pick a free port, so the number is known, and can go into the
    // settings, only after this call.
    ASSERT_TRUE(serveur.listen(QHostAddress::LocalHost, 0));
    QByteArray recu;
    bool fini = false;
    QObject::connect(&serveur, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = serveur.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, [&, s] { recu += s->readAll(); });
        // The last bytes can arrive together with the close, so they are read before `fini` is
        // set.
        QObject::connect(s, &QTcpSocket::disconnected, [&, s] {
            recu += s->readAll();
            fini = true;
        });
    });
    reglages.wifiPort = serveur.serverPort();
    appliquer();

    const auto resultat = mesurer([] { return TicketPrinterService::imprimerVente(venteTest()); });
    EXPECT_EQ(resultat, std::nullopt);
    // The print may return before this thread has handled the end of the connection. `recu` is
    // complete only once `fini` is true, so the wait comes before the comparison.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fini; }, 10000)) << "the printer never saw the connection close";
    EXPECT_EQ(recu, TicketsEscPos::vente(venteTest(), reglages));
}

// The tickets and the system's printer list come from above, installed at start-up: without
// them a print says so and sends nothing, and the system's bridge lists what was installed.
TEST_F(DistributionTickets, CeQueLeDemarrageInstalle)
{
    // What is installed holds for the whole process. The destructor puts the start-up installation
    // back however the test ends, so later tests find their tickets again.
    struct Reinstaller {
        ~Reinstaller() { installerImpressionSysteme(); }
    } reinstaller;
    TicketPrinterService::installerDocuments({});
    const QString absent = "Erreur impression : le ticket de ce document n'est pas disponible sur ce poste";
    EXPECT_EQ(TicketPrinterService::imprimerVente(venteTest()), absent); // network: ESC/POS
    EXPECT_EQ(TicketPrinterService::testerImpression("Cave"), absent);
    // The same message must come from the other path, where a PDF page goes to the system printer
    // instead of ESC/POS bytes to the network.
    reglages.typeConnexion = "usb";
    reglages.usbImprimante = "Caisse 80";
    appliquer();
    EXPECT_EQ(TicketPrinterService::testerImpression("Cave"), absent); // system printer: the test page
    EXPECT_TRUE(pont->imprimante.isEmpty());

    installerListeImprimantes([] { return QStringList{"Caisse 80"}; });
    EXPECT_EQ(pontImpressionSysteme()->imprimantes(), QStringList{"Caisse 80"});
    installerListeImprimantes({});
    EXPECT_TRUE(pontImpressionSysteme()->imprimantes().isEmpty());
}

TEST_F(DistributionTickets, MessagesDuReseau)
{
    QTcpServer ferme;
    ASSERT_TRUE(ferme.listen(QHostAddress::LocalHost, 0));
    // Read before closing, as the server gives 0 afterwards. Once closed, the port has no listener
    // and a connection to it is refused.
    const quint16 portFerme = ferme.serverPort();
    ferme.close();

    struct Cas {
        const char* nom;
        std::function<void(TicketPrinterConfig&)> preparer;
        QString message;
    };
    const Cas cas[] = {
        {"impression arretee", [](TicketPrinterConfig& r) { r.actif = false; }, "Impression ticket désactivée"},
        {"type en capitales", [](TicketPrinterConfig& r) { r.typeConnexion = "WiFi"; }, "Type de connexion inconnu"},
        {"adresse vide", [](TicketPrinterConfig& r) { r.wifiIp.clear(); }, "Adresse IP non configurée"},
        {"port ferme", [&](TicketPrinterConfig& r) { r.wifiPort = portFerme; },
         QString("Connexion WiFi impossible (127.0.0.1:%1) : connexion refusée").arg(portFerme)},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The record is rebuilt for each case, so that a change made by one `preparer` does not
        // reach the next.
        reglages = TicketPrinterConfig{.actif = true, .wifiIp = "127.0.0.1"};
        c.preparer(reglages);
        appliquer();
        // The settings are checked in the same way for a test page and for a credit note, even an
        // empty one, so both give the same message.
        EXPECT_EQ(mesurer([] { return TicketPrinterService::testerImpression("Cave"); }), c.message);
        EXPECT_EQ(mesurer([] { return TicketPrinterService::imprimerAvoir(Avoir{}, ConfigCave::vide()); }), c.message);
    }
}

TEST_F(DistributionTickets, UneImprimanteQuiNeLitJamaisNeBloquePas)
{
    // A printer that accepts the connection and never reads: the kernel's buffers fill up.
    const int ecoute = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(ecoute, 0);
    // A small receive buffer, set before `listen` so that the connection inherits it. `accept` is
    // never called: the system completes the connection by itself from the waiting queue.
    const int petit = 4096;
    ::setsockopt(ecoute, SOL_SOCKET, SO_RCVBUF, &petit, sizeof petit);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
    ASSERT_EQ(::listen(ecoute, 1), 0);
    // The address was bound with port 0; asking for the name of the socket gives the port really
    // chosen.
    socklen_t taille = sizeof adresse;
    ::getsockname(ecoute, reinterpret_cast<sockaddr*>(&adresse), &taille);
    reglages.wifiPort = ntohs(adresse.sin_port);

    // 64 MiB is far more than the two ends of a local connection buffer, so the send cannot finish
    // and has to meet its limit.
    const QByteArray enorme(64 * 1024 * 1024, 'x');
    qint64 ms = 0;
    // The settings are passed in directly, so `appliquer` is not needed for the new port.
    const auto r = mesurer([&] { return TicketPrinterService::_envoyerWifi(enorme, reglages); }, &ms);
    ::close(ecoute);
    EXPECT_EQ(r, QString("Connexion WiFi impossible (127.0.0.1:%1) : délai dépassé").arg(reglages.wifiPort));
    EXPECT_LT(ms, horsDelai(delais.envoiReseau));
    std::cout << "[mesure] imprimante muette : " << ms << " ms pour une limite de " << delais.envoiReseau
              << " ms\n";
}

TEST_F(DistributionTickets, Bluetooth)
{
    reglages.typeConnexion = "bluetooth";
    reglages.bluetoothAdresse = "00:11:22:33:44:55";
    reglages.bluetoothNom = "POS-58";
    appliquer();
    using S = ScenarioBluetooth;
    struct Cas {
        const char* nom;
        S::Connexion connexion;
        S::Ecriture ecriture;
        std::optional<QString> message;
        int limite; // the bound that applies, 0 when none
    };
    // A limit is given just for the two silent cases. The others are ended by a signal or by the
    // value of the write, and their time is not checked.
    const Cas cas[] = {
        {"envoi confirme", S::Accepte, S::Confirme, std::nullopt, 0},
        {"connexion refusee", S::Refuse, S::Confirme, "Impossible de connecter \"POS-58\"", 0},
        {"connexion sans reponse", S::Muette, S::Confirme, "Impossible de connecter \"POS-58\"",
         delais.connexionBluetooth},
        {"ecriture refusee", S::Accepte, S::Refusee, "Erreur Bluetooth : écriture refusée par l'imprimante", 0},
        {"ecriture partielle", S::Accepte, S::Partielle, "Erreur Bluetooth : écriture incomplète", 0},
        {"jamais confirmee", S::Accepte, S::JamaisConfirmee,
         "Erreur Bluetooth : envoi non confirmé par l'imprimante (délai dépassé)", delais.ecritureBluetooth},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // `ferme` goes back to false, so that the check below speaks of this print and not of the
        // one before.
        bluetooth->scenario = S{c.connexion, c.ecriture, {}, false};
        qint64 ms = 0;
        const auto r = mesurer([] { return TicketPrinterService::testerImpression("Cave"); }, &ms);
        if (c.message) {
            ASSERT_TRUE(r.has_value());
            EXPECT_TRUE(r->startsWith(*c.message)) << r->toStdString();
        } else {
            EXPECT_EQ(r, std::nullopt);
            EXPECT_EQ(bluetooth->scenario.recu, TicketsEscPos::test("Cave", reglages));
        }
        // The channel is closed whatever the outcome, a refused connection included; left open, it
        // could hold the printer.
        EXPECT_TRUE(bluetooth->scenario.ferme);
        if (c.limite) {
            EXPECT_LT(ms, horsDelai(c.limite));
            std::cout << "[mesure] Bluetooth " << c.nom << " : " << ms << " ms pour une limite de " << c.limite
                      << " ms\n";
        }
    }
    reglages.bluetoothAdresse.clear();
    appliquer();
    EXPECT_EQ(TicketPrinterService::testerImpression("Cave"), "Aucun appareil Bluetooth sélectionné");
}

TEST_F(DistributionTickets, ImprimanteSystemeEtPagesDeTest)
{
    reglages.typeConnexion = "usb";
    // A name that the bridge does not list, like a printer removed since it was chosen.
    reglages.usbImprimante = "Ancienne caisse";
    reglages.formatPapier = "58";
    appliquer();
    EXPECT_EQ(TicketPrinterService::testerImpression("Cave"), "Imprimante \"Ancienne caisse\" introuvable");

    reglages.usbImprimante = "Caisse 80";
    appliquer();
    EXPECT_EQ(mesurer([] { return TicketPrinterService::testerImpression("Cave Étoile"); }), std::nullopt);
    EXPECT_EQ(pont->imprimante, "Caisse 80");
    // The page is as wide as the paper: 58 mm / 25.4 × 72 = 164.409 points.
    EXPECT_EQ(pdfinfo(pont->document, "Page size"), "164.409 x 200 pts");
    EXPECT_TRUE(pdftotext(pont->document).contains("TEST IMPRESSION"));
    QProcess verif; // the rewritten document is still sound
    verif.start("pdfinfo", {"-"});
    verif.waitForStarted();
    verif.write(pont->document);
    verif.closeWriteChannel();
    verif.waitForFinished(10000);
    EXPECT_TRUE(verif.readAllStandardError().isEmpty());

    // The documents' ticket PDFs are not part of this build: the print says so.
    const auto vente = TicketPrinterService::imprimerVente(venteTest());
    ASSERT_TRUE(vente.has_value());
    EXPECT_TRUE(vente->startsWith("Erreur impression : ")) << vente->toStdString();

    reglages.usbImprimante.clear();
    appliquer();
    EXPECT_EQ(TicketPrinterService::testerImpression("Cave"), "Aucune imprimante USB sélectionnée");

    // The secondary printer's test ignores the switch of ticket printing.
    reglages.actif = false;
    // The comma runs `appliquer` first, then gives the result of the test print.
    EXPECT_EQ((appliquer(), TicketPrinterService::testerFactureSecondaire("Cave")),
              "Aucune imprimante secondaire configurée");
    reglages.factureSecondaireImprimante = "Bureau A4";
    // An unknown format is printed on A4, but the page still shows the format as it was set.
    for (const auto& [format, taille] :
         {std::pair<QString, QString>{"A5", "420 x 595 pts (A5)"}, {"A4", "595 x 842 pts (A4)"},
          {"Lettre", "595 x 842 pts (A4)"}}) {
        reglages.factureSecondaireFormat = format;
        appliquer();
        EXPECT_EQ(mesurer([] { return TicketPrinterService::testerFactureSecondaire("Cave"); }), std::nullopt);
        EXPECT_EQ(pdfinfo(pont->document, "Page size"), taille) << format.toStdString();
        EXPECT_TRUE(pdftotext(pont->document).contains("TEST IMPRESSION FACTURE (" + format + ")"));
    }
    reglages.factureSecondaireImprimante = "Absente";
    appliquer();
    EXPECT_EQ(TicketPrinterService::testerFactureSecondaire("Cave"), "Imprimante \"Absente\" introuvable");
}

TEST_F(DistributionTickets, ListesDesImprimantesEtDesAppareils)
{
    EXPECT_EQ(TicketPrinterService::listerImprimantesUsb(), (QStringList{"Caisse 80", "Bureau A4", "EPSON TM-T20"}));
    EXPECT_EQ(TicketPrinterService::scannerBluetooth(),
              (QList<AppareilBluetooth>{{"POS-58", "00:11:22:33:44:55"}}));
}

// The real bridge, with a stand-in `lp` first on PATH that records its arguments and input.
class PontSysteme : public DistributionTickets {
protected:
    // The base comes first: it sets the root and the limits. The second `composer` call below then
    // replaces its fake bridge with the real one.
    void SetUp() override
    {
        DistributionTickets::SetUp();
        ASSERT_TRUE(bin_.isValid());
        QFile lp(bin_.filePath("lp"));
        ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
        // The script writes its arguments one per line and copies its input to a file, then exits
        // with LP_CODE. With LP_MODE set to "muet", `exec` turns the shell itself into `sleep`, so
        // stopping the started process leaves no child behind.
        lp.write("#!/bin/sh\n"
                 "printf '%s\\n' \"$@\" > \"$LP_ARGS\"\n"
                 "cat > \"$LP_ENTREE\"\n"
                 "if [ \"$LP_MODE\" = muet ]; then exec sleep 30; fi\n"
                 "exit ${LP_CODE:-0}\n");
        // The file must be closed before it is run: its text has to be on disk, and the system
        // refuses to execute a file still open for writing.
        lp.close();
        // Without the execute right the search along PATH would pass over this file and could
        // reach the machine's own `lp`.
        lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        chemin_ = qgetenv("PATH");
        qputenv("PATH", bin_.path().toUtf8() + ":" + chemin_);
        qputenv("LP_ARGS", bin_.filePath("args").toUtf8());
        qputenv("LP_ENTREE", bin_.filePath("entree").toUtf8());
        qputenv("LP_CODE", "0");
        qputenv("LP_MODE", "");
        TicketPrinterService::composer(
            {pontImpressionSysteme([] { return QStringList{"Caisse 80", "Bureau"}; }), bluetooth, delais, {}});
        reglages.typeConnexion = "usb";
        reglages.usbImprimante = "Caisse 80";
        appliquer();
    }
    void TearDown() override
    {
        qputenv("PATH", chemin_);
        DistributionTickets::TearDown();
    }
    QByteArray lire(const char* nom)
    {
        QFile f(bin_.filePath(nom));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QTemporaryDir bin_;
    QByteArray chemin_;
};

TEST_F(PontSysteme, TiroirEnTravailBrutDeCinqOctets)
{
    EXPECT_EQ(TicketPrinterService::_envoyerUsbRaw("Caisse 80"), std::nullopt);
    EXPECT_EQ(lire("args"), "-d\nCaisse 80\n-o\nraw\n-t\nTARMELON - Tiroir\n");
    // The length is given because the third byte is zero: without it the expected value would end
    // after two bytes.
    EXPECT_EQ(lire("entree"), QByteArray("\x1B\x70\x00\x19\xFA", 5));

    EXPECT_EQ(TicketPrinterService::_envoyerUsbRaw(""), "Aucune imprimante USB sélectionnée");
    EXPECT_EQ(TicketPrinterService::_envoyerUsbRaw("Autre"), "Imprimante \"Autre\" introuvable");
    // A job that starts and fails and a job that cannot start give different messages. The first
    // comes from the exit code 1, the second from a PATH that leads to no `lp`.
    qputenv("LP_CODE", "1");
    EXPECT_EQ(TicketPrinterService::_envoyerUsbRaw("Caisse 80"), "Échec de l'écriture vers l'imprimante");
    qputenv("PATH", bin_.filePath("vide").toUtf8());
    EXPECT_EQ(TicketPrinterService::_envoyerUsbRaw("Caisse 80"), "Impossible de démarrer le job d'impression");
}

TEST_F(PontSysteme, TicketPdfSurLImprimanteSysteme)
{
    EXPECT_EQ(mesurer([] { return TicketPrinterService::testerImpression("Cave"); }), std::nullopt);
    // A PDF goes without `-o raw`, unlike the drawer's bytes, so the print system converts it for
    // the printer.
    EXPECT_EQ(lire("args"), "-d\nCaisse 80\n-t\nTARMELON - Ticket\n");
    EXPECT_TRUE(lire("entree").startsWith("%PDF"));

    qputenv("LP_CODE", "1");
    EXPECT_EQ(TicketPrinterService::testerImpression("Cave"),
              "Erreur USB : le service d'impression a refusé le document");

    // The script has already taken the whole document when it falls asleep for 30 s, so it is the
    // wait for its end that must be limited. LP_CODE is still 1 but is not reached.
    qputenv("LP_MODE", "muet");
    qint64 ms = 0;
    EXPECT_EQ(mesurer([] { return TicketPrinterService::testerImpression("Cave"); }, &ms),
              "Erreur USB : le service d'impression ne répond pas (délai dépassé)");
    EXPECT_LT(ms, horsDelai(delais.travailSysteme));
    std::cout << "[mesure] lp sans fin : " << ms << " ms pour une limite de " << delais.travailSysteme << " ms\n";
}

// A document printed through the print dialog goes to lp as it is, with the dialog's copies,
// pages, sides and colour as lp options.
TEST_F(PontSysteme, DocumentAvecLesReglagesDuDialogue)
{
    using F = ReglagesTravail::Faces;
    // This bridge hides the fixture's `pont` and is called directly, so a failure arrives as an
    // exception and not as a message.
    const std::shared_ptr<PontImpression> pont = pontImpressionSysteme([] { return QStringList{"Bureau"}; });
    const QByteArray pdf("%PDF-1.7\nle document\n%%EOF\n");
    const QByteArray tete = "-d\nBureau\n-t\nFacture 12\n";
    struct Cas {
        ReglagesTravail reglages;
        QByteArray options;
    };
    // Settings at their default add no option, which leaves the printer's own choices in force;
    // one-sided printing therefore has to be asked for with `RectoSeul`. Collation is sent along
    // with the number of copies: the last case, with one copy, has neither.
    const std::vector<Cas> cas = {
        {{}, ""},
        {{3, false, "2-4,7", F::BordLong, true},
         "-n\n3\n-o\ncollate=false\n-P\n2-4,7\n-o\nsides=two-sided-long-edge\n-o\nprint-color-mode=monochrome\n"},
        {{2, true, "", F::RectoSeul, false}, "-n\n2\n-o\ncollate=true\n-o\nsides=one-sided\n"},
        {{1, true, "1", F::BordCourt, false}, "-P\n1\n-o\nsides=two-sided-short-edge\n"},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.options.toStdString());
        EXPECT_NO_THROW(pont->imprimerDocument("Bureau", pdf, "Facture 12", k.reglages, 5000));
        // The order of the options is part of the check, since the arguments are compared as one
        // text.
        EXPECT_EQ(lire("args"), tete + k.options);
        EXPECT_EQ(lire("entree"), pdf);
    }
    qputenv("LP_CODE", "1");
    // Caught by hand because the nature and the reason are checked too. The line after the call
    // makes the test fail if nothing is thrown.
    try {
        pont->imprimerDocument("Bureau", pdf, "Facture 12", {}, 5000);
        ADD_FAILURE() << "lp's refusal went unseen";
    } catch (const EchecTravailSysteme& e) {
        EXPECT_EQ(e.nature, EchecTravailSysteme::Nature::Refus);
        EXPECT_EQ(e.raison, QStringLiteral("le service d'impression a refusé le document"));
    }
}
