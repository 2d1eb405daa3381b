// The devices on loopback: the payment terminal over TCP, the drawer through the ticket
// printer's connection, and the fake serial devices (stall, failure, unplugged).
#include "services/peripheriques/peripheriques_caisse.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "services/peripheriques/afficheur_client.h"
#include "services/peripheriques/port_serie.h"
#include "services/peripheriques/port_serie_factice.h"
#include "services/peripheriques/tiroir_caisse.h"
#include "services/peripheriques/tpe_service.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>
#include "support/attente.h"
#include "support/surveillance_gui.h"

namespace {

// A fake device on a loopback port: it keeps what it receives and answers `reponse` (none
// when empty); it tells when its peer has gone.
class ServeurFactice {
public:
    explicit ServeurFactice(QByteArray reponse = {}) : reponse_(std::move(reponse))
    {
        serveur_.listen(QHostAddress::LocalHost);
        QObject::connect(&serveur_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = serveur_.nextPendingConnection()) {
                ++connexions;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    recu += s->readAll();
                    if (!reponse_.isEmpty() && recu.endsWith('\n')) s->write(reponse_);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    ++fermees;
                    s->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return serveur_.serverPort(); }

    QByteArray recu;
    int connexions = 0;
    int fermees = 0;

private:
    QTcpServer serveur_;
    QByteArray reponse_;
};

// Runs a blocking call on the thread pool while this thread's event loop turns (the fake
// devices live on it), and watches that loop meanwhile: the call never holds it. `duree`
// gets the call's time.
template <class F>
auto pendantLaBoucle(F appel, qint64* duree = nullptr)
{
    QElapsedTimer chrono;
    chrono.start();
    SurveillanceGui surveillance;
    auto futur = QtConcurrent::run(std::move(appel));
    while (!futur.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    surveillance.arreter();
    if (duree) *duree = chrono.elapsed();
    EXPECT_GUI_LIBRE(surveillance, 100);
    return futur.result();
}

TicketPrinterConfig tpeReseau(quint16 port)
{
    TicketPrinterConfig r;
    r.tpeActif = true;
    r.tpeConnexion = "reseau";
    r.tpeIp = "127.0.0.1";
    r.tpeIpPort = port;
    r.tpeTimeoutSecondes = 1;
    return r;
}

} // namespace

TEST(TpeReseau, LeVerdictVientApresToutLeDelaiEtLaConnexionEstFermee)
{
    struct Cas {
        QByteArray reponse;
        ResultatTpe attendu;
    };
    const Cas cas[] = {
        {"OK\r\n", {true, "Paiement approuvé par le TPE", true}},
        {"KO 51\r\n", {false, "Paiement refusé par le TPE", true}},
        {"#!@garbage", {false, "Réponse TPE non reconnue : \"#!@garbage\"", false}},
        {"", {false, "Aucune réponse du TPE (délai dépassé)", false}},
    };
    for (const Cas& c : cas) {
        ServeurFactice terminal(c.reponse);
        qint64 duree = 0;
        const ResultatTpe r = pendantLaBoucle(
            [&] { return TpeService::envoyerMontantTpe(tpeReseau(terminal.port()), 12500.5); }, &duree);
        EXPECT_EQ(r, c.attendu) << c.reponse.toStdString();
        EXPECT_EQ(terminal.recu, "MONTANT=12501\r\n");
        EXPECT_GE(duree, 1000);
        EXPECT_LT(duree, 10 * 1000); // a hang, not a loaded machine
        // No socket is left: the terminal sees its peer go.
        ATTENDRE_EGAL(terminal.fermees, 1);
        EXPECT_EQ(terminal.connexions, 1);
    }
}

TEST(TpeReseau, PortFermeEtCommandeHorsLatin1)
{
    quint16 libre = 0;
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        libre = s.serverPort();
    }
    const ResultatTpe r = TpeService::envoyerMontantTpe(tpeReseau(libre), 100);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("Erreur TPE : ")) << r.message.toStdString();
    EXPECT_GT(r.message.size(), QString("Erreur TPE : ").size());
    // The refusal is told as such, not after the connection's time limit.
    EXPECT_NE(r.message, "Erreur TPE : connexion impossible en 5 s");

    ServeurFactice terminal("OK\n");
    TicketPrinterConfig c = tpeReseau(terminal.port());
    c.tpeGabaritCommande = QString::fromUtf8("PAYER {montant} €\\n");
    const ResultatTpe e = TpeService::envoyerMontantTpe(c, 100);
    EXPECT_TRUE(e.message.startsWith("Erreur TPE : ")) << e.message.toStdString();
    EXPECT_EQ(terminal.connexions, 0);
}

// The drawer through the ticket printer's connection, whatever the ticket printing switch,
// read from this PC's preferences.
class TiroirParImprimante : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dossier_.isValid());
        qputenv("TARMELON_RACINE", dossier_.path().toUtf8());
        TicketPrinterService::viderCache();
    }
    void TearDown() override { TicketPrinterService::viderCache(); }

    static void enregistrer(const TicketPrinterConfig& r)
    {
        r.sauvegarder();
        TicketPrinterService::viderCache();
    }

    QTemporaryDir dossier_;
};

TEST_F(TiroirParImprimante, ImpulsionParLImprimanteReseauImpressionCoupee)
{
    ServeurFactice imprimante;
    TicketPrinterConfig r;
    r.actif = false;
    r.tiroirActif = true;
    r.typeConnexion = "wifi";
    r.wifiIp = "127.0.0.1";
    r.wifiPort = imprimante.port();
    enregistrer(r);
    EXPECT_EQ(pendantLaBoucle([] { return PeripheriquesCaisse::ouvrirTiroir(); }), std::nullopt);
    ATTENDRE_EGAL(imprimante.recu, QByteArray("\x1B\x70\x00\x19\xFA", 5));

    // "wifi" without an address: nothing is attempted.
    r.wifiIp.clear();
    enregistrer(r);
    EXPECT_EQ(PeripheriquesCaisse::ouvrirTiroir(), "Adresse IP non configurée");
    EXPECT_EQ(imprimante.connexions, 1);

    r.typeConnexion = "serie";
    enregistrer(r);
    EXPECT_EQ(PeripheriquesCaisse::ouvrirTiroir(),
              "Tiroir non pilotable — vérifiez la configuration de l'imprimante, ou passez en \"Port COM direct\".");
    r.tiroirActif = false;
    enregistrer(r);
    EXPECT_EQ(PeripheriquesCaisse::ouvrirTiroir(), std::nullopt);
}

TEST_F(TiroirParImprimante, LesEcransPassentParLesReglagesDuPoste)
{
    Pty pty;
    ASSERT_TRUE(pty.valide());
    ServeurFactice terminal("REFUSE KO\r\n");
    TicketPrinterConfig r;
    r.afficheurActif = true;
    r.afficheurPort = pty.nom;
    r.tpeActif = true;
    r.tpeConnexion = "reseau";
    r.tpeIp = "127.0.0.1";
    r.tpeIpPort = terminal.port();
    r.tpeTimeoutSecondes = 1;
    enregistrer(r);

    // Display lines are folded like the tickets.
    EXPECT_EQ(PeripheriquesCaisse::envoyerAfficheur(QString::fromUtf8("Crème x2"),
                                                    QString::fromUtf8("TOTAL  1\u00A0500 F"), false, false, 1500)
                  .result(),
              std::nullopt);
    EXPECT_EQ(pty.lire(5000, 41), AfficheurClient::trameTexte(r, "Creme x2", "TOTAL  1 500 F", false, false));
    EXPECT_EQ(pendantLaBoucle([] { return PeripheriquesCaisse::envoyerMontantTpe(5000); }),
              (ResultatTpe{false, "Paiement refusé par le TPE", true}));
    EXPECT_EQ(terminal.recu, "MONTANT=5000\r\n");
    EXPECT_EQ(PeripheriquesCaisse::lireBalance().message, "Balance désactivée");
    AfficheurClient::fermerPortAfficheur().waitForFinished();
}

TEST(TiroirCaisse, LaRouteDuTypeDeConnexionPorteLImpulsion)
{
    QStringList appels;
    const auto route = [&](const QString& nom) {
        return [&, nom](const QByteArray& octets, const TicketPrinterConfig&) -> std::optional<QString> {
            appels << nom + ":" + octets.toHex();
            if (nom == "usb") throw std::runtime_error("spouleur absent");
            return std::nullopt;
        };
    };
    const RoutesTiroir routes{route("wifi"), route("bluetooth"), route("usb")};
    TicketPrinterConfig r;
    r.tiroirActif = true;
    r.typeConnexion = "bluetooth";
    EXPECT_EQ(TiroirCaisse::ouvrir(r, routes), std::nullopt);
    r.typeConnexion = "usb";
    EXPECT_EQ(TiroirCaisse::ouvrir(r, routes), "Erreur tiroir : spouleur absent");
    EXPECT_EQ(appels, (QStringList{"bluetooth:1b700019fa", "usb:1b700019fa"}));
}

// The fake serial devices.
class PortsFactices : public ::testing::Test {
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

    Pty pty; // only for a name that passes the check
    std::shared_ptr<PiloteFactice> pilote = std::make_shared<PiloteFactice>();
};

TEST_F(PortsFactices, EnvoiDirectRefuseBloqueOuDebranche)
{
    EXPECT_EQ(PortsSerie::envoyer(pty.nom, 9600, "abc"), std::nullopt);
    EXPECT_EQ(pilote->appareil(pty.nom).recu, "abc");

    pilote->regler(pty.nom, PiloteFactice::Mode::EchecOuverture);
    EXPECT_EQ(PortsSerie::envoyer(pty.nom, 9600, "abc"), "Erreur port " + pty.nom + " : Permission denied");

    pilote->regler(pty.nom, PiloteFactice::Mode::Bloque);
    const qint64 avant = pilote->appareil(pty.nom).attente;
    QElapsedTimer chrono;
    chrono.start();
    EXPECT_EQ(PortsSerie::envoyer(pty.nom, 9600, "abc", 400), "Erreur port " + pty.nom + " : délai dépassé");
    // The stalled write and the drain shared the 400 ms between them; the wall clock only
    // catches a hang.
    EXPECT_LE(pilote->appareil(pty.nom).attente - avant, 400);
    EXPECT_LT(chrono.elapsed(), 10 * 400);
}

TEST_F(PortsFactices, AfficheurDebrancheUnEnvoiDirectPuisRebranche)
{
    const TicketPrinterConfig r = afficheur();
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "A", "", false, false).result(), std::nullopt);
    EXPECT_EQ(pilote->appareil(pty.nom).ouvertures, 1);

    // Unplugged: the held port's write fails, the one-shot cannot open either.
    pilote->regler(pty.nom, PiloteFactice::Mode::Debranche);
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "B", "", false, false).result(),
              "Erreur port " + pty.nom + " : No such file or directory");

    // Back: the next frame opens the port again and keeps it.
    pilote->regler(pty.nom, PiloteFactice::Mode::Normal);
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "C", "", false, false).result(), std::nullopt);
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "D", "", false, false).result(), std::nullopt);
    EXPECT_EQ(pilote->appareil(pty.nom).ouvertures, 2);
    EXPECT_EQ(pilote->appareil(pty.nom).recu, AfficheurClient::trameTexte(r, "A", "", false, false) +
                                                  AfficheurClient::trameTexte(r, "C", "", false, false) +
                                                  AfficheurClient::trameTexte(r, "D", "", false, false));
}

TEST_F(PortsFactices, AfficheurQuiNeSeVidePlusRendLaMainDansSesBornes)
{
    const TicketPrinterConfig r = afficheur();
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "A", "", false, false).result(), std::nullopt);
    pilote->regler(pty.nom, PiloteFactice::Mode::Bloque);
    const qint64 avant = pilote->appareil(pty.nom).attente;
    // Write 500 ms, drain 1 s + the frame's time, then the one-shot's 5 s.
    const qint64 borne = 500 + 1000 + PortsSerie::_dureeTransmission(41, 9600) + PortsSerie::delaiEnvoiMs;
    QElapsedTimer chrono;
    chrono.start();
    const long attentes = attentesDuFil();
    auto futur = AfficheurClient::envoyerAfficheur(r, "B", "", false, false);
    // The call came back without waiting, seconds before the device's stall is over.
    EXPECT_EQ(attentesDuFil(), attentes) << "the call waited for the sender";
    EXPECT_FALSE(futur.isFinished());
    EXPECT_EQ(futur.result(), "Erreur port " + pty.nom + " : délai dépassé");
    // What the sender allowed the stalled device adds up to those bounds. The wall clock
    // cannot be shorter; longer, it only catches a hang.
    const qint64 attente = pilote->appareil(pty.nom).attente - avant;
    EXPECT_LE(attente, borne);
    EXPECT_GE(attente, borne - 50);
    EXPECT_GE(chrono.elapsed(), borne - 50);
    EXPECT_LT(chrono.elapsed(), 3 * borne);
}

TEST_F(PortsFactices, BalanceEtDetectionSurUnPortFactice)
{
    pilote->regler(pty.nom, PiloteFactice::Mode::Normal, "ST,GS,+001.250kg\r\n");
    TicketPrinterConfig r;
    r.balanceActive = true;
    r.balancePort = pty.nom;
    const PeseeBalance l = BalanceService::lireBalance(r);
    EXPECT_EQ(l.message, "Poids lu : 1.250 kg");
    EXPECT_EQ(l.poids, 1.25);
    EXPECT_EQ(AfficheurClient::detecterAfficheur(pty.nom, 9600), "ST,GS,+001.250kg");

    pilote->regler(pty.nom, PiloteFactice::Mode::Normal, "\r\n  \r\n");
    EXPECT_EQ(BalanceService::lireBalance(r).message, "Trame reçue mais illisible : \"\"");
    EXPECT_EQ(AfficheurClient::detecterAfficheur(pty.nom, 9600), std::nullopt);

    pilote->regler(pty.nom, PiloteFactice::Mode::EchecOuverture);
    EXPECT_EQ(BalanceService::lireBalance(r).message, "Erreur port " + pty.nom + " : Permission denied");
    EXPECT_EQ(AfficheurClient::detecterAfficheur(pty.nom, 9600), std::nullopt);
}
