/*
 * Drives the peripherals settings tab through its widgets and checks what reaches the screen, the
 * record and the devices. The fixture gives the process a temporary preferences folder and fake
 * printing and serial layers, and a test saves any record it needs before opening the tab, because
 * the tab loads it while opening. Controls are then found by object name and operated, and the
 * test waits for the operation it started to finish. Results are read from the snack bar, from the
 * record held by the tab, from the record loaded again from disk, or from what the fakes received.
 */
#include "screens/parametres/onglets/impression_ticket_tab.h"

#include "screens/shared/app_theme.h"
#include "core/utils/pool_attente.h"
#include "core/utils/preferences.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "services/peripheriques/afficheur_client.h"
#include "services/peripheriques/port_serie_factice.h"
#include "support/attente.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace {

using Op = ImpressionTicketTab::Operation;

// The system printers: a fixed list; the PDFs sent are kept.
struct PontPeripheriques : PontImpression {
    QStringList liste{QStringLiteral("Bureau A4"), QStringLiteral("Caisse 80")};
    // Held while imprimerPdf appends to imprimes; the test reads the list without it, so only
    // after the invoice operation has ended.
    std::mutex verrou;
    QStringList imprimes;
    QStringList imprimantes() override { return liste; }
    void imprimerPdf(const QString& imprimante, const QByteArray&, const QString&, int) override
    {
        std::lock_guard g(verrou);
        imprimes << imprimante;
    }
    // Raw sends are dropped: the tickets checked here travel over the network to the loopback
    // listener, and only PDFs go through this bridge.
    void envoyerBrut(const QString&, const QByteArray&, const QString&, int) override {}
};

struct BluetoothPeripheriques : PiloteBluetooth {
    // No channel is ever offered, so this fake serves the device scan only; a test that printed
    // over Bluetooth would need a real CanalBluetooth here.
    std::unique_ptr<CanalBluetooth> ouvrirCanal() override { return nullptr; }
    QList<AppareilBluetooth> appareilsAppaires(int) override
    {
        return {{QStringLiteral("POS-58"), QStringLiteral("00:11:22:33:44:55")}};
    }
};

// The tab alone over an installation root of its own (its preferences file), the printing
// and serial layers composed with fakes: a printer on a loopback port, a serial device on a
// pseudo-terminal's name.
class OngletPeripheriques : public ::testing::Test {
protected:
    // The order matters: the root is set before any record is loaded or saved, and the composition
    // in place is kept before the fakes replace it, since TearDown has to put it back.
    void SetUp() override
    {
        ASSERT_TRUE(dossier.isValid());
        ASSERT_TRUE(pty.valide());
        qputenv("TARMELON_RACINE", dossier.path().toUtf8());
        AppTheme::appliquer(false);
        compositionAvant = TicketPrinterService::composition();
        TicketPrinterService::composer({pont, std::make_shared<BluetoothPeripheriques>(),
                                        DelaisImpression{1000, 1000, 1000, 1000, 2000, 1000}, {}});
        // The service keeps a loaded configuration; without this, a test could be served the
        // record of the one before it.
        TicketPrinterService::viderCache();
        // The only port listed carries the pseudo-terminal's name, which is why activated(0) on a
        // port combo puts pty.nom in the record.
        pilote->liste = {InfoPortSerie{pty.nom, {}, {}}};
        PortsSerie::composer(pilote);
        // No port is given, so the system picks a free one; the tests read it from serverPort()
        // and put it in the record or in the field.
        ASSERT_TRUE(imprimante.listen(QHostAddress::LocalHost));
        // One signal may stand for several waiting connections, hence the inner loop. The bytes of
        // every connection are appended to recu, and only while the test runs the event loop, so
        // checks on recu have to wait.
        QObject::connect(&imprimante, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = imprimante.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { recu += s->readAll(); });
        });
    }
    // The tab goes first so that it starts nothing more, then the background tasks get up to ten
    // seconds to end while the fakes they may use are still in place. The display's port is closed
    // before the serial layer is reset, and the cache is emptied last so that no configuration
    // from this test outlives it.
    void TearDown() override
    {
        onglet.reset();
        attendreFinTaches(10000);
        AfficheurClient::fermerPortAfficheur().waitForFinished();
        PortsSerie::composer(nullptr);
        TicketPrinterService::composer(compositionAvant);
        TicketPrinterService::viderCache();
    }

    // Replaces any tab opened earlier, so references and widget pointers taken from the previous
    // one die here. The codes are copied into the access predicate because the argument may be a
    // temporary, while the tab keeps the predicate. A load that does not end within ten seconds is
    // reported, but the test goes on.
    ImpressionTicketTab& ouvrir(const QList<int>& codes = {923, 924, 925, 926, 927, 928}, int largeur = 900)
    {
        onglet = std::make_unique<ImpressionTicketTab>(
            ImpressionTicketTab::TextesBoutique{QStringLiteral("Cave Awa"), QStringLiteral("77 000 00 00"),
                                                QStringLiteral("Rue 12"), QStringLiteral("KMF")},
            [codes](int code) { return codes.contains(code); }, nullptr,
            [this](const QUrl& u) {
                ouverts << u;
                return true;
            });
        onglet->resize(largeur, 800);
        onglet->show();
        // Loading ends after the constructor returns; fields read or edited before that would not
        // yet reflect the saved record.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !onglet->chargement(); }, 10000));
        QTest::qWait(20); // the layouts follow the controls shown or hidden at load
        return *onglet;
    }

    // Searches the current tab only, by object name and by type: a widget of the right name that
    // is not a W counts as missing. A miss is reported with the name, and null is returned.
    template <class W = QWidget>
    W* trouver(const char* nom)
    {
        W* w = onglet->findChild<W*>(QString::fromLatin1(nom));
        EXPECT_NE(w, nullptr) << nom;
        return w;
    }
    // click() also works on a button that is not visible, unlike a simulated mouse click, but does
    // nothing on a disabled one.
    void cliquer(const char* nom) { trouver<QAbstractButton>(nom)->click(); }
    // The index is taken among the visible keys, not among all of them: with codes 924 and 927
    // only, the scale is at 1. A key that is not visible gives -1, which the tab bar ignores.
    void montrer(const QString& cle) { onglet->barre()->setCurrentIndex(int(onglet->clesVisibles().indexOf(cle))); }
    // Call it after the click that starts the operation: it returns at once if the operation is
    // not running, which works because the tab marks itself busy within the click.
    void attendreFin(Op op) { ATTENDRE_MS(!onglet->occupe(op), 10000); }

    // Looks in the whole top-level window, from the end of the child list, so that the bar added
    // last wins; hidden bars are skipped, and an empty string means no message is on screen.
    QString dernierMessage()
    {
        const QList<SnackBar*> barres = onglet->window()->findChildren<SnackBar*>();
        for (auto it = barres.crbegin(); it != barres.crend(); ++it)
            if ((*it)->isVisible()) return (*it)->texte();
        return {};
    }

    // A folder where the preferences file should be: it can be neither read nor written.
    void bloquerPreferences() { ASSERT_TRUE(QDir().mkpath(Preferences::fichier())); }
    // Removes the folder put in the file's place, which makes the path readable and writable
    // again.
    void debloquerPreferences() { ASSERT_TRUE(QDir(Preferences::fichier()).removeRecursively()); }

    QTemporaryDir dossier;
    Pty pty;
    std::shared_ptr<PiloteFactice> pilote = std::make_shared<PiloteFactice>();
    std::shared_ptr<PontPeripheriques> pont = std::make_shared<PontPeripheriques>();
    // The printing setup found by SetUp, put back by TearDown so that other suites in the same
    // process do not print through these fakes.
    CompositionImpression compositionAvant;
    QTcpServer imprimante;
    // Everything received by the loopback printer, all connections together; a test that sends
    // twice empties it in between.
    QByteArray recu;
    QList<QUrl> ouverts;
    std::unique_ptr<ImpressionTicketTab> onglet;
};

QStringList libelles(const ImpressionTicketTab& o)
{
    QStringList l;
    for (int i = 0; i < o.barre()->count(); ++i) l << o.barre()->tabText(i);
    return l;
}

TEST_F(OngletPeripheriques, SousOngletsSelonLesCodes)
{
    struct Cas {
        QList<int> codes;
        QStringList attendus;
    };
    // The tabs keep their own order whatever the order of the codes: 928 then 923 still gives
    // "Imprimante" before "TPE". Code 901 opens no sub-tab, so the restricted-access label
    // replaces the page and the save button is hidden.
    for (const Cas& c : {Cas{{924, 927}, {QStringLiteral("Tiroir de caisse"), QStringLiteral("Balance")}},
                         Cas{{928, 923}, {QStringLiteral("Imprimante"), QStringLiteral("TPE")}}, Cas{{901}, {}}}) {
        ImpressionTicketTab& o = ouvrir(c.codes);
        EXPECT_FALSE(o.erreurLecture());
        EXPECT_EQ(libelles(o), c.attendus);
        auto* restreint = trouver<QLabel>("accesRestreintPeripheriques");
        EXPECT_EQ(restreint->isVisible(), c.attendus.isEmpty());
        EXPECT_EQ(trouver<QPushButton>("sauvegarderPeripheriques")->isVisible(), !c.attendus.isEmpty());
        if (c.codes == QList<int>{924, 927}) capturer(&o, QStringLiteral("peripheriques_tiroir_balance"));
    }
    // Looks at the last tab opened, the one without any access: the refusal is shown in the page,
    // not as a snack bar.
    EXPECT_EQ(dernierMessage(), QString());
}

// One picture per sub-tab, every section switched on; the printer page at 699 and 700 px.
TEST_F(OngletPeripheriques, UneCaptureParSousOnglet)
{
    TicketPrinterConfig r;
    r.tiroirActif = r.afficheurActif = r.balanceActive = r.etiquettePeseeActive = r.tpeActif = r.tpePiloteActif =
        true;
    // With the drawer on its own port rather than behind the printer, the port chooser is part of
    // the picture.
    r.tiroirViaImprimante = false;
    r.afficheurProtocole = QStringLiteral("personnalise");
    // The download button shows only when a link is saved, so the picture of the payment terminal
    // page needs one.
    r.tpeSdkLien = QStringLiteral("https://exemple.test/sdk");
    r.sauvegarder();
    // The two widths sit on either side of the switch to two columns: 699 gives one, 700 gives
    // two. The loop ends on 700, so the pictures of the sub-tabs below are taken at that width.
    for (int largeur : {699, 700}) {
        ImpressionTicketTab& o = ouvrir({923, 924, 925, 926, 927, 928}, largeur);
        auto* colonnes = trouver("colonnesImprimante");
        EXPECT_EQ(colonnes->property("deuxColonnes").toBool(), largeur >= 700)
            << largeur << " " << o.page(QStringLiteral("imprimante"))->width() << " " << o.width();
        capturer(&o, QStringLiteral("peripheriques_imprimante_%1").arg(largeur));
    }
    for (const QString& cle : ImpressionTicketTab::clesSousOnglets()) {
        montrer(cle);
        QTest::qWait(20);
        capturer(onglet.get(), QStringLiteral("peripheriques_") + cle);
    }
}

// What the fields hold goes into the record at save: trimmed, as typed, or read as a number;
// a stored value outside a choice's items stays; the shop's texts are copied; the printing
// cache is emptied.
TEST_F(OngletPeripheriques, AllerRetourDesReglages)
{
    TicketPrinterConfig avant;
    avant.wifiPort = 9105;
    avant.tpeTimeoutSecondes = 30;
    avant.tpeIpPort = 5200;
    avant.pdfPolice = QStringLiteral("helvetica");
    avant.afficheurBaud = 57600;
    avant.afficheurActif = true;
    avant.etiquettePeseeType = QStringLiteral("autre");
    avant.boutiqueNom = QStringLiteral("Ancien nom");
    avant.sauvegarder();
    // This read also loads 9105 into the service's cache; without it, finding 9100 after the save
    // would not prove that the cache had been emptied.
    EXPECT_EQ(TicketPrinterService::config()->wifiPort, 9105);

    ImpressionTicketTab& o = ouvrir();
    // "helvetica" is not in the list, so the combo selects nothing (-1), and likewise no speed
    // button matches 57600. A save must not take that empty selection for a choice.
    EXPECT_EQ(trouver<QComboBox>("pdfPolice")->currentIndex(), -1);
    for (QRadioButton* b : trouver("afficheurBaud")->findChildren<QRadioButton*>()) EXPECT_FALSE(b->isChecked());

    struct Saisie {
        const char* champ;
        QString texte;
    };
    // Each entry tries one reading rule: "abc" is no port and is saved as 9100, not as the earlier
    // 9105; an empty timeout leaves 30; " 5300 " is read as 5300. The address and the footer lose
    // their outer spaces, while the command template keeps its trailing one.
    for (const Saisie& s : {Saisie{"wifiPort", QStringLiteral("abc")}, Saisie{"tpeTimeout", QString()},
                            Saisie{"tpeIpPort", QStringLiteral(" 5300 ")},
                            Saisie{"wifiIp", QStringLiteral("  192.168.1.9 ")},
                            Saisie{"tpeGabarit", QStringLiteral("PAY {montant} ")},
                            Saisie{"piedTicket", QStringLiteral(" A bientôt ")}})
        trouver<QLineEdit>(s.champ)->setText(s.texte);
    montrer(QStringLiteral("balance"));
    cliquer("balanceActive");
    // A switch changes the tab's record at once, whereas the text fields above wait for the save.
    EXPECT_TRUE(o.reglages()->balanceActive);

    cliquer("sauvegarderPeripheriques");
    // Checked before any event runs: the busy state and the button's new text have to be set by
    // the click itself.
    EXPECT_TRUE(o.occupe(Op::sauvegarde));
    EXPECT_EQ(trouver<QPushButton>("sauvegarderPeripheriques")->text(), QStringLiteral("Sauvegarde…"));
    attendreFin(Op::sauvegarde);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Configuration sauvegardée"));

    const TicketPrinterConfig lu = TicketPrinterConfig::charger();
    EXPECT_EQ(lu.wifiPort, 9100);
    EXPECT_EQ(lu.tpeTimeoutSecondes, 30);
    EXPECT_EQ(lu.tpeIpPort, 5300);
    EXPECT_EQ(lu.wifiIp, QStringLiteral("192.168.1.9"));
    EXPECT_EQ(lu.tpeGabaritCommande, QStringLiteral("PAY {montant} "));
    EXPECT_EQ(lu.piedTicket, QStringLiteral("A bientôt"));
    EXPECT_EQ(lu.pdfPolice, QStringLiteral("helvetica"));
    EXPECT_EQ(lu.afficheurBaud, 57600);
    EXPECT_EQ(lu.etiquettePeseeType, QStringLiteral("autre"));
    EXPECT_TRUE(lu.balanceActive);
    // "Ancien nom" gives way to the name ouvrir passed to the tab; the phone and the address from
    // the same source land in the hotel fields.
    EXPECT_EQ(lu.boutiqueNom, QStringLiteral("Cave Awa"));
    EXPECT_EQ(lu.hotelTelephone, QStringLiteral("77 000 00 00"));
    EXPECT_EQ(lu.hotelAdresse, QStringLiteral("Rue 12"));
    EXPECT_EQ(lu.devise, QStringLiteral("KMF"));
    EXPECT_EQ(TicketPrinterService::config()->wifiPort, 9100); // the cache was emptied
    // The record in memory takes the values as saved, 9100 included, even though the port field
    // goes on showing "abc".
    EXPECT_EQ(*o.reglages(), lu);
    // The field shows what was typed; the choice picked replaces the stored value.
    EXPECT_EQ(trouver<QLineEdit>("wifiPort")->text(), QStringLiteral("abc"));
    montrer(QStringLiteral("afficheur"));
    // Emitting activated by hand plays the user's choice, which selecting an index from code would
    // not signal; entry 1 is "times".
    trouver<QComboBox>("pdfPolice")->activated(1);
    EXPECT_EQ(o.reglages()->pdfPolice, QStringLiteral("times"));
}

// The weighed-label fields write at each change, when the text is a number; the prefix
// trimmed. Hidden groups keep their values.
TEST_F(OngletPeripheriques, EtiquettesDePeseeEtGroupesCaches)
{
    ImpressionTicketTab& o = ouvrir();
    montrer(QStringLiteral("balance"));
    cliquer("etiquettePeseeActive");
    auto* position = trouver<QLineEdit>("etiquetteCodePos");
    EXPECT_EQ(position->text(), QStringLiteral("2"));
    // The field now holds a "2" and an "x", which is no number, so the record stays at 2.
    QTest::keyClicks(position, QStringLiteral("x"));
    EXPECT_EQ(o.reglages()->etiquettePeseeCodePos, 2);
    position->clear();
    // The empty field and the lone "-" are not numbers and write nothing; "-3" is one and is
    // stored, as no lower bound applies here.
    QTest::keyClicks(position, QStringLiteral("-3"));
    EXPECT_EQ(o.reglages()->etiquettePeseeCodePos, -3);
    auto* prefixe = trouver<QLineEdit>("etiquettePrefixe");
    prefixe->clear();
    QTest::keyClicks(prefixe, QStringLiteral(" 21 "));
    EXPECT_EQ(o.reglages()->etiquettePeseePrefixe, QStringLiteral("21"));

    montrer(QStringLiteral("tiroir"));
    cliquer("tiroirActif");
    // The buttons come in the order they were created: 0 sends the drawer's command through the
    // printer and hides the port, 1 uses a serial port and shows it.
    auto radios = trouver("tiroirRoute")->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    auto* port = trouver<QComboBox>("tiroirPort");
    EXPECT_FALSE(port->isVisible());
    QTest::mouseClick(radios[1], Qt::LeftButton); // "Port COM direct"
    EXPECT_TRUE(port->isVisible());
    port->activated(0);
    EXPECT_EQ(o.reglages()->tiroirPort, pty.nom);
    QTest::mouseClick(radios[0], Qt::LeftButton);
    EXPECT_FALSE(port->isVisible());
    EXPECT_EQ(o.reglages()->tiroirPort, pty.nom);

    // The barcode test zone: spaces alone leave the last result.
    montrer(QStringLiteral("codebarre"));
    // Return ends the entry, and the result quotes the code without the spaces typed around it.
    auto* zone = trouver<QLineEdit>("zoneTestCodeBarre");
    QTest::keyClicks(zone, QStringLiteral(" 3017620422003 "));
    QTest::keyClick(zone, Qt::Key_Return);
    ASSERT_TRUE(o.resultatCodeBarre());
    EXPECT_TRUE(o.resultatCodeBarre()->startsWith(QStringLiteral("Code détecté : \"3017620422003\" (")));
    const QString premier = *o.resultatCodeBarre();
    QTest::keyClicks(zone, QStringLiteral("   "));
    QTest::keyClick(zone, Qt::Key_Return);
    EXPECT_EQ(*o.resultatCodeBarre(), premier);
    // An entry of spaces is cleared all the same, so the next scan does not add to it.
    EXPECT_TRUE(zone->text().isEmpty());
}

// The SDK button follows the saved link, and hands it to the opener.
TEST_F(OngletPeripheriques, TelechargerLeSdkOuvreLeLienEnregistre)
{
    ouvrir();
    montrer(QStringLiteral("tpe"));
    auto* bouton = trouver<QPushButton>("telechargerSdk");
    EXPECT_FALSE(bouton->isVisible());
    // Typing a link is not enough: the button appears only once the save below has stored it,
    // trimmed.
    trouver<QLineEdit>("tpeSdkLien")->setText(QStringLiteral(" https://exemple.test/kit "));
    EXPECT_FALSE(bouton->isVisible());
    cliquer("sauvegarderPeripheriques");
    attendreFin(Op::sauvegarde);
    EXPECT_TRUE(bouton->isVisible());
    // This second link is never saved before the click, so the opener must receive the first one.
    trouver<QLineEdit>("tpeSdkLien")->setText(QStringLiteral("https://autre.test"));
    QTest::mouseClick(bouton, Qt::LeftButton);
    EXPECT_EQ(ouverts, (QList<QUrl>{QUrl(QStringLiteral("https://exemple.test/kit"))}));

    trouver<QLineEdit>("tpeSdkLien")->clear();
    cliquer("sauvegarderPeripheriques");
    attendreFin(Op::sauvegarde);
    EXPECT_FALSE(bouton->isVisible());
}

// Each test saves the record as edited, then calls the device through the fakes.
TEST_F(OngletPeripheriques, BoutonsDeTestContreLesFaux)
{
    TicketPrinterConfig r;
    r.actif = true;
    r.wifiIp = QStringLiteral("127.0.0.1");
    r.tiroirActif = true;
    r.afficheurActif = true;
    r.balanceActive = true;
    r.sauvegarder();
    // The same reply serves twice: the display detection shows it as text without its line ending,
    // and the scale reads 1.250 kg from it.
    pilote->regler(pty.nom, PiloteFactice::Mode::Normal, "ST,GS,  1.250kg\r\n");
    ImpressionTicketTab& o = ouvrir();

    // Ticket: the port typed in the field is saved first.
    trouver<QLineEdit>("wifiPort")->setText(QString::number(imprimante.serverPort()));
    cliquer("ticketTest");
    EXPECT_EQ(trouver<QPushButton>("ticketTest")->text(), QStringLiteral("Impression…"));
    attendreFin(Op::ticket);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Ticket test envoyé ✓"));
    EXPECT_EQ(TicketPrinterConfig::charger().wifiPort, imprimante.serverPort());
    // The send may be over before this side has read the bytes, so the check waits instead of
    // looking once.
    ATTENDRE(recu.contains("Cave Awa"));

    // Drawer through the printer.
    recu.clear();
    montrer(QStringLiteral("tiroir"));
    cliquer("testerTiroir");
    attendreFin(Op::tiroir);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Tiroir ouvert ✓"));
    // recu was emptied after the ticket, so these bytes can only come from the drawer test, which
    // uses the same network printer.
    ATTENDRE(recu.contains(QByteArray::fromHex("1b700019fa")));

    // Invoice: the printer picked in the list.
    auto* factures = trouver<QListWidget>("imprimantesFacture");
    // Three rows: the "Aucune" entry, then the bridge's two printers in order. Row 1 is therefore
    // "Bureau A4", the name expected in imprimes.
    ASSERT_EQ(factures->count(), 3);
    EXPECT_EQ(factures->item(0)->text(), QStringLiteral("Aucune (facture désactivée)"));
    factures->itemClicked(factures->item(1));
    cliquer("factureTest");
    attendreFin(Op::facture);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Facture test envoyée ✓"));
    EXPECT_EQ(pont->imprimes, QStringList{QStringLiteral("Bureau A4")});

    // Display and scale on the pseudo-terminal's port.
    montrer(QStringLiteral("afficheur"));
    auto* detecter = trouver<QPushButton>("detecterAfficheur");
    EXPECT_FALSE(detecter->isEnabled()); // no port yet
    // activated is emitted directly, as a user's pick would do; the port it stores is what enables
    // the detection button.
    trouver<QComboBox>("afficheurPort")->activated(0);
    EXPECT_TRUE(detecter->isEnabled());
    QTest::mouseClick(detecter, Qt::LeftButton);
    attendreFin(Op::detectionAfficheur);
    ASSERT_TRUE(o.resultatDetectionAfficheur());
    EXPECT_EQ(*o.resultatDetectionAfficheur(), QStringLiteral("Réponse reçue : \"ST,GS,  1.250kg\""));
    trouver<QLineEdit>("afficheurCmdL1")->setText(QStringLiteral(" 1D 21 11 "));
    cliquer("testerAfficheur");
    attendreFin(Op::afficheur);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Afficheur OK ✓"));
    // Loaded from disk, which shows that the display test saved the field, trimmed, without any
    // click on the save button.
    EXPECT_EQ(TicketPrinterConfig::charger().afficheurCmdTailleL1, QStringLiteral("1D 21 11"));
    ATTENDRE(!pilote->appareil(pty.nom).recu.isEmpty());

    montrer(QStringLiteral("balance"));
    trouver<QComboBox>("balancePort")->activated(0);
    cliquer("lirePoids");
    attendreFin(Op::balance);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Poids lu : 1.250 kg"));

    // Detections and scans save nothing of their own.
    pilote->liste.append(InfoPortSerie{QStringLiteral("/dev/ttyS9"), {}, {}});
    cliquer("balancePortScanner");
    attendreFin(Op::portsCom);
    // The second port joined the fake's list after the tab had opened; the scan brings it in after
    // the first.
    EXPECT_EQ(o.ports(), (QStringList{pty.nom, QStringLiteral("/dev/ttyS9")}));
    montrer(QStringLiteral("tpe"));
    cliquer("detecterTpe");
    attendreFin(Op::detectionTpe);
    ASSERT_TRUE(o.resultatDetectionTpe());
    // A search that finds nothing still ends with a result to show, rather than leaving it unset.
    EXPECT_TRUE(o.resultatDetectionTpe()->startsWith(QStringLiteral("Aucun TPE détecté")));

    montrer(QStringLiteral("imprimante"));
    // Button 1 is the Bluetooth choice; it writes the connection type to the record at once.
    QTest::mouseClick(trouver("typeConnexion")->findChildren<QPushButton*>().at(1), Qt::LeftButton);
    EXPECT_EQ(o.reglages()->typeConnexion, QStringLiteral("bluetooth"));
    cliquer("scannerBluetooth");
    attendreFin(Op::bluetooth);
    auto* appareils = trouver<QListWidget>("appareilsBluetooth");
    ASSERT_EQ(appareils->count(), 1);
    appareils->itemClicked(appareils->item(0));
    EXPECT_EQ(o.reglages()->bluetoothAdresse, QStringLiteral("00:11:22:33:44:55"));
    EXPECT_EQ(o.reglages()->bluetoothNom, QStringLiteral("POS-58"));
    cliquer("effacerAppareil");
    EXPECT_TRUE(o.reglages()->bluetoothNom.isEmpty());
    EXPECT_TRUE(trouver("aucunAppareil")->isVisible());
}

// An unreadable record: an error and "Réessayer"; a refused write: the red message, the record
// kept as edited, and no test sent.
// A test button is disabled while it runs: the page must not jump to the next field that
// could take the keyboard focus.
TEST_F(OngletPeripheriques, UnTestLaissePageOuElleEst)
{
    TicketPrinterConfig r;
    r.actif = true;
    r.wifiIp = QStringLiteral("127.0.0.1");
    r.wifiPort = imprimante.serverPort();
    r.sauvegarder();
    // One column at 699 and a height cut to 450 make the page taller than its view, so that there
    // is something to scroll.
    ImpressionTicketTab& o = ouvrir({923}, 699);
    o.resize(699, 450);
    // Keyboard focus moves between widgets only in an active window; without this, the jump could
    // not occur and the test would pass for nothing.
    o.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&o));
    auto* bouton = trouver<QPushButton>("ticketTest");
    QScrollArea* defilement = nullptr;
    // Climbs from the button to the nearest enclosing scroll area, the one whose position is
    // watched.
    for (QWidget* w = bouton->parentWidget(); w && !defilement; w = w->parentWidget())
        defilement = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(defilement, nullptr);
    defilement->ensureWidgetVisible(bouton);
    const int hauteur = defilement->verticalScrollBar()->value();
    // At position 0, an unchanged value would say little about a page that is already at its top.
    ASSERT_GT(hauteur, 0);
    bouton->setFocus();
    // Space clicks the focused button, which is disabled within that same call; Qt then takes the
    // focus away from it, the moment when the page could scroll. The position is checked right
    // away and again once the test has ended.
    QTest::keyClick(bouton, Qt::Key_Space);
    EXPECT_FALSE(bouton->isEnabled());
    EXPECT_EQ(defilement->verticalScrollBar()->value(), hauteur);
    attendreFin(Op::ticket);
    EXPECT_EQ(defilement->verticalScrollBar()->value(), hauteur);
}

TEST_F(OngletPeripheriques, LectureEtEcritureRefusees)
{
    bloquerPreferences();
    ImpressionTicketTab& o = ouvrir();
    EXPECT_TRUE(o.erreurLecture());
    // A failed read leaves no record at all, not one filled with default values.
    EXPECT_FALSE(o.reglages());
    EXPECT_TRUE(trouver("erreurPeripheriques")->isVisible());
    debloquerPreferences();
    cliquer("reessayerPeripheriques");
    ATTENDRE(o.reglages().has_value());
    EXPECT_FALSE(o.erreurLecture());

    trouver<QLineEdit>("wifiIp")->setText(QStringLiteral("127.0.0.1"));
    trouver<QLineEdit>("wifiPort")->setText(QString::number(imprimante.serverPort()));
    cliquer("actif");
    // mkpath fails if a file already has that path, so this works only because nothing has been
    // saved since the folder was removed.
    bloquerPreferences();
    cliquer("sauvegarderPeripheriques");
    attendreFin(Op::sauvegarde);
    EXPECT_EQ(dernierMessage(), QStringLiteral("La configuration n'a pas pu être enregistrée sur ce poste."));
    // The failed save has still moved the switch and the address typed into the record in memory,
    // so the user's edits are not lost.
    EXPECT_TRUE(o.reglages()->actif);
    EXPECT_EQ(o.reglages()->wifiIp, QStringLiteral("127.0.0.1"));

    cliquer("ticketTest");
    attendreFin(Op::ticket);
    EXPECT_EQ(dernierMessage(), QStringLiteral("La configuration n'a pas pu être enregistrée sur ce poste."));
    // Nothing can signal that no ticket is coming, so the event loop runs for a moment to let any
    // bytes arrive before recu is found empty.
    QTest::qWait(100);
    EXPECT_TRUE(recu.isEmpty());
}

// The steppers stop at their bounds; a stored value outside them shows as it is, with only
// the button that brings it back enabled.
TEST_F(OngletPeripheriques, PasAPasBornes)
{
    struct Cas {
        double taille;
        bool moins;
        bool plus;
    };
    // The range is 6 to 14: at 6 only "plus" works, at 14 only "moins". The stored 20 and 3 lie
    // outside it and are shown unchanged, each with only the button that leads back towards the
    // range.
    for (const Cas& c : {Cas{6, false, true}, Cas{14, true, false}, Cas{20, true, false}, Cas{3, false, true}}) {
        TicketPrinterConfig r;
        r.pdfTaille = c.taille;
        r.sauvegarder();
        ouvrir({923});
        QWidget* pas = trouver("pdfTaille");
        EXPECT_EQ(pas->findChild<QLabel*>(QStringLiteral("valeur"))->text(), QString::number(c.taille)) << c.taille;
        EXPECT_EQ(pas->findChild<QPushButton*>(QStringLiteral("moins"))->isEnabled(), c.moins) << c.taille;
        EXPECT_EQ(pas->findChild<QPushButton*>(QStringLiteral("plus"))->isEnabled(), c.plus) << c.taille;
    }
    // The tab still holds the last case, 3: a click moves it by one step to 4, not straight to the
    // lower bound of 6.
    trouver("pdfTaille")->findChild<QPushButton*>(QStringLiteral("plus"))->click();
    EXPECT_EQ(onglet->reglages()->pdfTaille, 4);
}

} // namespace
