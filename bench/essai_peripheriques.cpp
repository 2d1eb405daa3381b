// Trial devices for trying the till by hand, without any hardware: a pole display and a
// scale on pseudo-terminals, a payment terminal and a ticket printer on loopback ports. It
// prints what each device receives and writes the matching printer and peripheral settings
// into the preferences of the installation root ($TARMELON_RACINE or --racine).
//
//     essai_peripheriques [--racine DIR] [--poids 0.750] [--refuser] [--attente 5]
//
// While it runs, type on its standard input: "a" (the terminal approves), "r" (it refuses),
// "p 1.250" (the scale's weight), "q" (quit).
#include "core/utils/preferences.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace {

QTextStream sortie(stdout);

void dire(const QString& appareil, const QString& texte)
{
    sortie << '[' << appareil << "] " << texte << Qt::endl;
}

// A pseudo-terminal whose slave the program opens as a serial port. The slave stays open
// here too, so the line lives between the program's openings.
struct Ligne {
    int maitre = -1;
    int esclave = -1;
    QString nom;

    bool ouvrir()
    {
        char chemin[256] = {};
        if (::openpty(&maitre, &esclave, chemin, nullptr, nullptr) != 0) return false;
        nom = QString::fromLocal8Bit(chemin);
        termios t{};
        ::tcgetattr(esclave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(esclave, TCSANOW, &t);
        ::fcntl(maitre, F_SETFL, ::fcntl(maitre, F_GETFL) | O_NONBLOCK);
        return true;
    }
    QByteArray lire() const
    {
        QByteArray recu;
        char tampon[1024];
        ssize_t n = 0;
        while ((n = ::read(maitre, tampon, sizeof tampon)) > 0) recu.append(tampon, n);
        return recu;
    }
};

// What a display frame shows: its text lines, commands in hexadecimal.
QString lisible(const QByteArray& octets)
{
    QString texte;
    for (const char c : octets) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0x0C) texte += QStringLiteral("<effacer>");
        else if (u == '\n') texte += QStringLiteral("<LF>");
        else if (u < 0x20 || u == 0x7F) texte += QStringLiteral("<%1>").arg(u, 2, 16, QLatin1Char('0'));
        else texte += QChar(u);
    }
    return texte;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Trial pole display, scale, payment terminal and ticket printer."));
    options.addHelpOption();
    options.addOption({QStringLiteral("racine"), QStringLiteral("Installation root whose preferences get the settings."),
                       QStringLiteral("dossier")});
    options.addOption({QStringLiteral("poids"), QStringLiteral("Weight the scale sends (kg)."), QStringLiteral("kg"),
                       QStringLiteral("0.750")});
    options.addOption({QStringLiteral("refuser"), QStringLiteral("The terminal refuses payments.")});
    options.addOption({QStringLiteral("attente"), QStringLiteral("Terminal waiting time written to the settings (s)."),
                       QStringLiteral("secondes"), QStringLiteral("5")});
    options.process(app);
    if (options.isSet(QStringLiteral("racine"))) qputenv("TARMELON_RACINE", options.value(QStringLiteral("racine")).toUtf8());

    double poids = options.value(QStringLiteral("poids")).toDouble();
    bool refuser = options.isSet(QStringLiteral("refuser"));

    Ligne afficheur;
    Ligne balance;
    if (!afficheur.ouvrir() || !balance.ouvrir()) {
        std::fprintf(stderr, "pseudo-terminaux indisponibles\n");
        return 1;
    }

    // The pole display: each frame as it arrives.
    QSocketNotifier afficheurLit(afficheur.maitre, QSocketNotifier::Read);
    QObject::connect(&afficheurLit, &QSocketNotifier::activated,
                     [&] { dire(QStringLiteral("afficheur"), lisible(afficheur.lire())); });

    // The scale sends its frame all the time, five times a second.
    QSocketNotifier balanceLit(balance.maitre, QSocketNotifier::Read);
    QObject::connect(&balanceLit, &QSocketNotifier::activated,
                     [&] { dire(QStringLiteral("balance"), QStringLiteral("reçu ") + lisible(balance.lire())); });
    QTimer balanceEmet;
    QObject::connect(&balanceEmet, &QTimer::timeout, [&] {
        const QByteArray trame = QStringLiteral("ST,GS,+%1kg\r\n").arg(poids, 7, 'f', 3, QLatin1Char('0')).toLatin1();
        if (::write(balance.maitre, trame.constData(), size_t(trame.size())) < 0) return;
    });
    balanceEmet.start(200);

    // The payment terminal: one command a connection, answered "OK" or "KO".
    QTcpServer terminal;
    if (!terminal.listen(QHostAddress::LocalHost)) return 1;
    QObject::connect(&terminal, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = terminal.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
                const QByteArray commande = s->readAll();
                dire(QStringLiteral("tpe"), QStringLiteral("commande ") + lisible(commande));
                const QByteArray reponse = refuser ? "KO\r\n" : "OK\r\n";
                s->write(reponse);
                dire(QStringLiteral("tpe"), QStringLiteral("réponse ") + lisible(reponse));
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });

    // The ticket printer: tickets and drawer pulses.
    QTcpServer imprimante;
    if (!imprimante.listen(QHostAddress::LocalHost)) return 1;
    QObject::connect(&imprimante, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = imprimante.nextPendingConnection()) {
            auto* recu = new QByteArray;
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, recu] { *recu += s->readAll(); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [s, recu] {
                if (recu->contains(QByteArray("\x1B\x70\x00\x19\xFA", 5)))
                    dire(QStringLiteral("imprimante"), QStringLiteral("impulsion du tiroir"));
                if (recu->size() > 5 || !recu->contains('\x1B'))
                    dire(QStringLiteral("imprimante"), QStringLiteral("document de %1 octets").arg(recu->size()));
                delete recu;
                s->deleteLater();
            });
        }
    });

    TicketPrinterConfig r = TicketPrinterConfig::charger();
    r.actif = true;
    r.typeConnexion = QStringLiteral("wifi");
    r.wifiIp = QStringLiteral("127.0.0.1");
    r.wifiPort = imprimante.serverPort();
    r.tiroirActif = true;
    r.tiroirViaImprimante = true;
    r.afficheurActif = true;
    r.afficheurPort = afficheur.nom;
    r.afficheurBaud = 9600;
    r.afficheurNumeriqueSeul = false;
    r.balanceActive = true;
    r.balancePort = balance.nom;
    r.balanceBaud = 9600;
    r.balanceProtocole = QStringLiteral("generique");
    r.balanceUnite = QStringLiteral("kg");
    r.tpeActif = true;
    r.tpePiloteActif = true;
    r.tpeConnexion = QStringLiteral("reseau");
    r.tpeIp = QStringLiteral("127.0.0.1");
    r.tpeIpPort = terminal.serverPort();
    r.tpeTimeoutSecondes = options.value(QStringLiteral("attente")).toInt();
    r.sauvegarder();

    sortie << "Réglages écrits dans " << Preferences::fichier() << Qt::endl
           << "  afficheur  tp_aff_port=" << afficheur.nom << Qt::endl
           << "  balance    tp_balance_port=" << balance.nom << " (" << QString::number(poids, 'f', 3) << " kg)"
           << Qt::endl
           << "  tpe        tp_tpe_ip=127.0.0.1 tp_tpe_ip_port=" << terminal.serverPort()
           << (refuser ? " (refuse)" : " (approuve)") << Qt::endl
           << "  imprimante tp_ip=127.0.0.1 tp_port=" << imprimante.serverPort() << ", tiroir par l'imprimante"
           << Qt::endl
           << "Commandes : a (approuver), r (refuser), p <kg> (poids), q (quitter)" << Qt::endl;

    QSocketNotifier clavier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&clavier, &QSocketNotifier::activated, [&] {
        char ligne[256] = {};
        const ssize_t n = ::read(STDIN_FILENO, ligne, sizeof ligne - 1);
        if (n <= 0) {
            clavier.setEnabled(false); // no more input: keep playing the devices
            return;
        }
        const QString commande = QString::fromLocal8Bit(ligne, n).trimmed();
        if (commande == QStringLiteral("q")) app.quit();
        else if (commande == QStringLiteral("a")) refuser = false;
        else if (commande == QStringLiteral("r")) refuser = true;
        else if (commande.startsWith(QStringLiteral("p "))) poids = commande.mid(2).toDouble();
        else return;
        sortie << (refuser ? "tpe : refuse" : "tpe : approuve") << ", balance : " << QString::number(poids, 'f', 3)
               << " kg" << Qt::endl;
    });

    return app.exec();
}
