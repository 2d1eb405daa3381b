// The devices' rules that need no device: display frames, scale frames, terminal commands
// and replies, port names and lists.
#include "documents/tickets_escpos.h"
#include "services/peripheriques/afficheur_client.h"
#include "services/peripheriques/balance_service.h"
#include "services/peripheriques/port_serie.h"
#include "services/peripheriques/tpe_service.h"
#include "services/peripheriques/port_serie_factice.h"

#include <gtest/gtest.h>

namespace {

// Builds a byte array from whole numbers, so that a zero byte can be part of it: `octets({29, 33,
// 0})` has three bytes, where an array made from a plain string literal would stop at the zero.
QByteArray octets(std::initializer_list<int> valeurs)
{
    QByteArray b;
    for (int v : valeurs) b.append(char(v));
    return b;
}

// A display that is switched on and has a port, all else at its default. Each test takes its own
// copy and changes the fields it is about.
TicketPrinterConfig afficheur()
{
    TicketPrinterConfig r;
    r.afficheurActif = true;
    r.afficheurPort = QStringLiteral("/dev/pts/0");
    return r;
}

} // namespace

TEST(TrameAfficheur, LignesCentreesCoupeesEtCompleteesALaLargeur)
{
    struct Cas {
        QString texte;
        bool centre;
        QString attendu;
    };
    // Centring shares out the spaces left over, and an odd one goes to the right: 5 letters in 20
    // leave 15, so 7 before and 8 after. A text of 25 letters is cut to its first 20, centred or
    // not.
    const Cas cas[] = {
        {"ABCD", true, QString(8, ' ') + "ABCD" + QString(8, ' ')},
        {"ABCD", false, "ABCD" + QString(16, ' ')},
        {"ABCDE", true, QString(7, ' ') + "ABCDE" + QString(8, ' ')},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", true, "ABCDEFGHIJKLMNOPQRST"},
        {"", false, QString(20, ' ')},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(AfficheurClient::_padAfficheur(c.texte, 20, c.centre), c.attendu) << c.texte.toStdString();
}

TEST(TrameAfficheur, SautDeLigneEtCommandesDeTaille)
{
    TicketPrinterConfig r = afficheur();
    const QByteArray auto41 = AfficheurClient::trameTexte(r, "TOTAL", "1500 F", false, false);
    ASSERT_EQ(auto41.size(), 41);
    EXPECT_EQ(auto41, "\x0C" "TOTAL" + QByteArray(15, ' ') + "1500 F" + QByteArray(14, ' '));

    r.afficheurSautAuto = false;
    const QByteArray saut42 = AfficheurClient::trameTexte(r, "TOTAL", "1500 F", false, false);
    ASSERT_EQ(saut42.size(), 42);
    EXPECT_EQ(saut42.at(21), '\n');
    EXPECT_FALSE(saut42.contains('\r'));

    // The size commands go around line 1 only in "personnalise" mode.
    r.afficheurSautAuto = true;
    r.afficheurCmdTailleL1 = "1D 21 11";
    r.afficheurCmdTailleReset = "1D 21 00";
    // The literal is split after `\x0C` because "A" is itself a hexadecimal digit and would be
    // read as part of the escape. The size commands are set here, yet the frame keeps its plain
    // form.
    EXPECT_EQ(AfficheurClient::trameTexte(r, "A", "B", false, false), QByteArray("\x0C" "A") + QByteArray(19, ' ') + "B" + QByteArray(19, ' '));
    r.afficheurProtocole = "personnalise";
    EXPECT_EQ(AfficheurClient::trameTexte(r, "A", "B", false, false),
              octets({0x0C, 29, 33, 17}) + "A" + QByteArray(19, ' ') + octets({29, 33, 0}) + "B" + QByteArray(19, ' '));
    // A command made of blanks counts as no command, even in "personnalise" mode.
    r.afficheurCmdTailleL1 = "   ";
    EXPECT_EQ(AfficheurClient::_cmdTailleL1(r), QByteArray());

    EXPECT_EQ(AfficheurClient::_hexToBytes("1D 21 11"), octets({29, 33, 17}));
    // Digits are taken two by two and a last one without a partner is dropped: "1D2" gives 1D.
    // Other characters are skipped first, so "0x1b-g40" is read as 0 1 b 4 0, which gives 01 and
    // B4; the 0 of "0x" counts as a digit.
    EXPECT_EQ(AfficheurClient::_hexToBytes("1D2"), octets({29}));
    EXPECT_EQ(AfficheurClient::_hexToBytes("0x1b-g40"), octets({0x01, 0xB4}));
}

TEST(TrameAfficheur, ModeleAChiffresSeuls)
{
    TicketPrinterConfig r = afficheur();
    r.afficheurNumeriqueSeul = true;
    // The amount is rounded to a whole number, then set to the right in six places by default:
    // 1500.5 gives 1501 after two spaces. A minus sign takes a place, and a number longer than six
    // digits is sent whole rather than cut.
    EXPECT_EQ(AfficheurClient::trameChiffres(r, 1500.5), QByteArray("\x0C  1501"));
    EXPECT_EQ(AfficheurClient::trameChiffres(r, -250), QByteArray("\x0C  -250"));
    EXPECT_EQ(AfficheurClient::trameChiffres(r, 12345678), QByteArray("\x0C" "12345678"));
    EXPECT_EQ(AfficheurClient::trameChiffres(r, std::nullopt), std::nullopt);
    // No amount: nothing is sent, not even to a port that does not exist.
    EXPECT_EQ(AfficheurClient::envoyerAfficheur(r, "x", "y", true, true).result(), std::nullopt);
}

TEST(TrameAfficheur, AccentsEspacesInsecablesEtCaracteresDeCommande)
{
    const TicketPrinterConfig r = afficheur();
    const auto ligne = [&](const QString& texte) {
        return AfficheurClient::trameTexte(r, TicketsEscPos::_ascii(texte), "", false, false).mid(1, 20);
    };
    EXPECT_EQ(ligne(QString::fromUtf8("Crème brûlée à ça")).left(17), "Creme brulee a ca");
    EXPECT_EQ(ligne(QString::fromUtf8("12\u00A0500\u202FF")).left(8), "12 500 F");
    // A character that `_ascii` leaves above one byte goes out as its low byte: U+20AC gives AC,
    // and U+0148 below gives 48, the letter H.
    EXPECT_EQ(ligne(QString::fromUtf8("5 €")).left(3), QByteArray("5 \xAC"));
    // A name cannot clear or reprogram the display: C0 and C1 controls are dropped (the
    // line keeps its width), and "ě" (low byte ESC) goes out as "?".
    EXPECT_EQ(ligne(QString::fromUtf8("A\x0C" "B\x1B@C\u0085D")).left(5), "AB@CD");
    EXPECT_EQ(ligne(QString::fromUtf8("Plze\u0148 ě")).left(7), "Plze\x48 ?");
    // This text skips `_ascii`, so the frame itself has to drop the controls. The single 0x0C left
    // is the frame's own, and the size of 41 shows that padding comes after the dropping.
    const QByteArray trame = AfficheurClient::trameTexte(r, QString::fromUtf8("\x0C\x1B\x10ě\u008C"), "", true, true);
    EXPECT_EQ(trame.count('\x0C'), 1);
    EXPECT_EQ(trame.count('\x1B'), 0);
    EXPECT_EQ(trame.size(), 41);
}

TEST(PoidsBalance, TramesSelonLeProtocole)
{
    struct Cas {
        QString trame, protocole, pattern;
        std::optional<double> poids;
    };
    // The first number found is the weight, whatever status letters come before it, and a comma
    // ends it: "1,250" gives 1. A custom pattern gives its first group, or its whole match if it
    // has no group. An empty or invalid pattern, a group that took no part and a group that is not
    // a number all give no weight. The weights expected here are exact in binary, so equality can
    // be used.
    const Cas cas[] = {
        {"ST,GS,+001.250kg", "generique", "", 1.25},
        {"ST,GS,+001.250kg", "toledo", "", 1.25},
        {"US,GS,+001.250kg", "generique", "", 1.25},
        {"0.750 kg", "generique", "", 0.75},
        {"1,250 kg", "generique", "", 1},
        {"-0.5", "generique", "", -0.5},
        {"kg", "generique", "", std::nullopt},
        {"W01234", "personnalise", "W(\\d+)", 1234},
        {"X12", "personnalise", "W(\\d+)", std::nullopt},
        {"N 2.5", "personnalise", "\\d\\.\\d", 2.5},
        {"W12", "personnalise", "(", std::nullopt},
        {"W12", "personnalise", "", std::nullopt},
        {"Wab", "personnalise", "W(\\w+)", std::nullopt},
        {"W", "personnalise", "W(\\d)?", std::nullopt},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(BalanceService::_parserPoidsBalance(c.trame, c.protocole, c.pattern), c.poids)
            << c.trame.toStdString() << " / " << c.protocole.toStdString() << " / " << c.pattern.toStdString();
}

// The first line is dropped if a later one holds a weight. Read alone, the cut "50kg" would pass
// for 50 kg while the scale says 0.750.
TEST(PoidsBalance, UneTramePriseEnCoursDeRouteCommenceALaLigneSuivante)
{
    // A scale that sends all the time, caught in the middle of "ST,GS,+000.750kg".
    EXPECT_EQ(BalanceService::_trameRecue("50kg\r\nST,GS,+000.750kg\r\nST,G", "generique", ""),
              "ST,GS,+000.750kg\r\nST,G");
    // One whole frame, or a second line without a weight: the whole text.
    EXPECT_EQ(BalanceService::_trameRecue("ST,GS,+001.250kg\r\n", "generique", ""), "ST,GS,+001.250kg");
    // "NET" holds no weight, so dropping the first line would lose the 1.250. The ends are trimmed
    // and the line break inside stays.
    EXPECT_EQ(BalanceService::_trameRecue(" 1.250 kg\r\nNET\r\n", "generique", ""), "1.250 kg\r\nNET");
}

TEST(PoidsBalance, BalanceDesactiveeOuSansPort)
{
    // The checks run in order: scale switched on, port given, port name accepted. Each step below
    // clears one obstacle and meets the next.
    TicketPrinterConfig r;
    EXPECT_EQ(BalanceService::lireBalance(r).message, "Balance désactivée");
    r.balanceActive = true;
    const PeseeBalance l = BalanceService::lireBalance(r);
    EXPECT_EQ(l.message, "Port COM non configuré");
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.poids, std::nullopt);
    r.balancePort = "COM3";
    EXPECT_EQ(BalanceService::testerBalance(r).message, QString::fromUtf8("Port série invalide : « COM3 »"));
}

TEST(CommandeTpe, MontantArrondiEtSequencesTapees)
{
    // The default template holds `\r\n` as typed, backslashes and letters; building the command
    // turns them into the real control characters. Each `{montant}` is replaced, not just the
    // first.
    const QString defaut = TicketPrinterConfig{}.tpeGabaritCommande;
    EXPECT_EQ(TpeService::_construireCommande(defaut, 12500), "MONTANT=12500\r\n");
    EXPECT_EQ(TpeService::_construireCommande(defaut, 12500.5), "MONTANT=12501\r\n");
    EXPECT_EQ(TpeService::_construireCommande("PAY {montant}\\n{montant}\\t", 3), "PAY 3\n3\t");
}

TEST(CommandeTpe, ReponsesClasseesParMotsEntiers)
{
    struct Cas {
        QString reponse, ok, ko;
        ResultatTpe attendu;
    };
    // The last field is true when the terminal gave a decision, for or against, and false when its
    // reply is missing or not understood.
    const ResultatTpe approuve{true, "Paiement approuvé par le TPE", true};
    const ResultatTpe refuse{false, "Paiement refusé par le TPE", true};
    const auto inconnue = [](const QString& r) {
        return ResultatTpe{false, "Réponse TPE non reconnue : \"" + r + "\"", false};
    };
    // Case counts, so "ok" is not "OK". An empty setting matches nothing: with no approval word,
    // "OK" is either unknown or, if it is the refusal word, a refusal. Signs such as "/", "=" and
    // ";" separate words.
    const Cas cas[] = {
        {"TRANSACTION OK 0042\r\n", "OK", "KO", approuve},
        {"KO", "OK", "KO", refuse},
        {"ok", "OK", "KO", inconnue("ok")},
        {"KO/OK", "OK", "KO", approuve}, // both words: approved, the approval test comes first
        {"OK", "", "KO", inconnue("OK")},
        {"OK", "", "OK", refuse},
        // A refusal that holds the letters of the approval word is no approval.
        {"NOK", "OK", "KO", inconnue("NOK")},
        {"TOKEN INVALIDE", "OK", "KO", inconnue("TOKEN INVALIDE")},
        {"STATUS=NOK;KO", "OK", "KO", refuse},
        {"", "OK", "KO", {false, "Aucune réponse du TPE (délai dépassé)", false}},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(TpeService::_classerReponse(c.reponse, c.ok, c.ko), c.attendu) << c.reponse.toStdString();
}

TEST(CommandeTpe, ReglagesIncomplets)
{
    TicketPrinterConfig r;
    EXPECT_EQ(TpeService::envoyerMontantTpe(r, 100), (ResultatTpe{false, "TPE désactivé", false}));
    r.tpeActif = true;
    EXPECT_EQ(TpeService::envoyerMontantTpe(r, 100), (ResultatTpe{false, "Port COM non configuré", false}));
    r.tpePort = "COM4 $(reboot)";
    EXPECT_EQ(TpeService::envoyerMontantTpe(r, 100).message, QString::fromUtf8("Port série invalide : « COM4 $(reboot) »"));
    // In network mode the serial port is not looked at: the bad name is still set, and the missing
    // address is what gets reported.
    r.tpeConnexion = "reseau";
    EXPECT_EQ(TpeService::envoyerMontantTpe(r, 100), (ResultatTpe{false, "Adresse IP non configurée", false}));
}

TEST(PortsSerie, NomsDePortVerifies)
{
    // An accepted name must belong to a terminal that exists, so the test opens a real
    // pseudo-terminal to have one.
    Pty pty;
    ASSERT_TRUE(pty.valide());
    EXPECT_EQ(PortsSerie::refusNom(pty.nom), std::nullopt);
    EXPECT_EQ(PortsSerie::refusNom(""), "Port COM non configuré");
    EXPECT_EQ(PortsSerie::refusNom("", "autre"), "autre");
    // Names are taken as typed, without trimming: a leading space or a final line feed is enough
    // for a refusal. The right form is not enough either, as `/dev/ttyNEXISTEPAS0` shows.
    for (const QString& nom : QStringList{"COM3", "/dev/pts/x", "/dev/../etc/passwd", "/dev/ttyS0;reboot", "/dev/null",
                                          "/dev/ttyNEXISTEPAS0", "/tmp/ttyS0", " /dev/ttyS0", pty.nom + "\n"})
        EXPECT_EQ(PortsSerie::refusNom(nom), QString::fromUtf8("Port série invalide : « %1 »").arg(nom)) << nom.toStdString();
}

TEST(PortsSerie, AttenteApresEnvoi)
{
    // The wait is 20 ms plus the time the bytes take on the line at ten bits each, rounded up: 5
    // bytes at 9600 baud take 50000 / 9600 = 5.2, so 6, hence 26. At 1200 baud they take 41.7, so
    // 42, hence 62.
    EXPECT_EQ(PortsSerie::_attenteStabilisation(5, 9600), 26);
    EXPECT_EQ(PortsSerie::_attenteStabilisation(5, 1200), 62);
    EXPECT_EQ(PortsSerie::_attenteStabilisation(0, 9600), 20);
}

TEST(PortsSerie, ListeTrieeEtDetectionDuTpe)
{
    auto pilote = std::make_shared<PiloteFactice>();
    pilote->liste = {{"/dev/ttyUSB3", "FTDI", "USB Serial Converter"},
                     {"/dev/ttyACM10", "", ""},
                     {"/dev/ttyACM1", "Ingenico", "Telium iCT250"}};
    // The driver is shared with the test, so a new `liste` set later is seen by the next call
    // without composing again.
    PortsSerie::composer(pilote);
    EXPECT_EQ(PortsSerie::listerPortsCom(), (QStringList{"/dev/ttyACM1", "/dev/ttyACM10", "/dev/ttyUSB3"}));
    EXPECT_EQ(TpeService::detecterTpe(), "Ingenico Telium iCT250 (/dev/ttyACM1)");

    // With no maker given, the label is the description alone, with no leading space. A plain USB
    // adapter is passed over even when it comes first.
    pilote->liste = {{"/dev/ttyUSB0", "Prolific", "USB-Serial Controller"}, {"/dev/ttyS4", "", "PAX S300 Serial"}};
    EXPECT_EQ(TpeService::detecterTpe(), "PAX S300 Serial (/dev/ttyS4)");
    pilote->liste = {{"/dev/ttyUSB0", "Prolific", "USB-Serial Controller"}};
    EXPECT_EQ(TpeService::detecterTpe(), std::nullopt);
    // The driver is set for the whole process; left in place, the fake would serve the tests that
    // follow.
    PortsSerie::composer(nullptr);
}
