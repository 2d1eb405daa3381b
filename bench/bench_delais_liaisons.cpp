// Benchmark of the links' time limits and closes, the figures that the tests no longer time
// (on a loaded test machine a late wake-up failed them for no fault of the program):
//  - a tablet that holds its answer: when the exchange ends, as a multiple of its limit;
//  - an exchange with a tablet closed under way: how long the close takes to end it;
//  - a tablet whose answer never ends: how long the 256 MiB cap takes, as a share of the 15 s
//    limit that it must come well before;
//  - a database peer that accepts the connection and never speaks: when the connection gives
//    up, as a multiple of its 5 s limit;
//  - RSA pairs of the tablet link made one after the other;
// each on the waiting pool (the pairs on Qt's pool), while a 50 ms timer on the GUI thread
// measures how late it fires.
//
//   bench_delais_liaisons [--repetitions N]   (5 by default; the database peer runs once)
//
// The targets (exit code 1 otherwise): a limit ends within 1.2 times its value, a close within
// 1 s, the cap within half the limit, and the timer is never more than 20 ms late (while the
// endless answer is read, its lateness is only told). Runs offscreen; needs no server.

#include "core/sql/connexion_mariadb.h"
#include "core/tablette/chiffrement_tablette.h"
#include "core/utils/pool_attente.h"
#include "services/lien_tablette/client_tablette.h"
#include "support/tablette_factice.h"

#include "outils_bench.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

const QString appareil = QStringLiteral("0123456789abcdef0123456789abcdef");
const QByteArray cleLien = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
constexpr qint64 retardMaxMs = 20;

bool cibleTenue = true;

void ecrire(const QString& ligne, bool tenue = true)
{
    std::printf("%s%s\n", ligne.toUtf8().constData(), tenue ? "" : "  <- hors cible");
    std::fflush(stdout);
    cibleTenue = cibleTenue && tenue;
}

QString fois(double valeur) { return QString::number(valeur, 'f', 2); }

struct Mesure {
    qint64 dureeMs = 0;
    qint64 retardMs = 0; // the GUI timer's
};

// Runs `travail` on the waiting pool while the GUI thread's loop turns.
template <class Travail>
Mesure surLePool(Travail travail)
{
    Veilleur veilleur;
    std::atomic<qint64> duree = -1;
    (void)QtConcurrent::run(&poolAttente(), [&] {
        QElapsedTimer chrono;
        chrono.start();
        travail();
        duree = chrono.elapsed();
    });
    attendre([&] { return duree.load() >= 0; });
    return {duree.load(), veilleur.retard()};
}

// The worst of `repetitions` queries that fail (a held, cut or endless answer), each run on
// the pool while the GUI thread's timer is watched.
Mesure pireRequete(ClientTablette& client, int repetitions)
{
    Mesure pire;
    for (int i = 0; i < repetitions; ++i) {
        const Mesure m = surLePool([&] {
            try {
                client.query(QStringLiteral("SELECT 1"));
            } catch (const ErreurBd&) {
            }
        });
        pire = {std::max(pire.dureeMs, m.dureeMs), std::max(pire.retardMs, m.retardMs)};
    }
    return pire;
}

void tabletteMuette(TabletteFactice& tablette, int repetitions)
{
    constexpr int limite = 1000;
    tablette.repondreApi([](const TabletteFactice::Requete&) { return TabletteFactice::retenue(); });
    ClientTablette client(QStringLiteral("127.0.0.1"), appareil, cleLien, tablette.port(), limite);
    const Mesure pire = pireRequete(client, repetitions);
    const double rapport = double(pire.dureeMs) / limite;
    ecrire(QStringLiteral("Tablette muette (délai %1 ms) : fin à %2 × le délai au plus (cible 1.2)")
               .arg(limite)
               .arg(fois(rapport)),
           rapport <= 1.2);
    ecrire(QStringLiteral("  minuteur du fil GUI : %1 ms de retard au plus (cible %2)").arg(pire.retardMs).arg(retardMaxMs),
           pire.retardMs <= retardMaxMs);
}

void fermetureEnCours(TabletteFactice& tablette, int repetitions)
{
    tablette.repondreApi([](const TabletteFactice::Requete&) { return TabletteFactice::retenue(); });
    qint64 pire = 0;
    for (int i = 0; i < repetitions; ++i) {
        ClientTablette client(QStringLiteral("127.0.0.1"), appareil, cleLien, tablette.port());
        const qsizetype avant = tablette.operations().size();
        std::atomic<bool> fini = false;
        std::thread fil([&] {
            try {
                client.query(QStringLiteral("SELECT 1"));
            } catch (const ErreurBd&) {
            }
            fini = true;
        });
        attendre([&] { return tablette.operations().size() > avant; });
        QElapsedTimer chrono;
        chrono.start();
        client.fermer();
        attendre([&] { return fini.load(); });
        pire = std::max(pire, chrono.elapsed());
        fil.join();
    }
    ecrire(QStringLiteral("Échange fermé en cours : fini %1 ms après la fermeture au plus (cible 1000 ; délai %2 ms)")
               .arg(pire)
               .arg(ClientTablette::delaiParDefautMs),
           pire <= 1000);
}

void reponseSansFin(TabletteFactice& tablette, int repetitions)
{
    tablette.repondreApi([](const TabletteFactice::Requete&) { return TabletteFactice::sansFin(); });
    ClientTablette client(QStringLiteral("127.0.0.1"), appareil, cleLien, tablette.port());
    const Mesure pire = pireRequete(client, repetitions);
    const double part = double(pire.dureeMs) / ClientTablette::delaiParDefautMs;
    ecrire(QStringLiteral("Réponse sans fin : plafond de %1 Mio atteint en %2 ms au plus, %3 du délai de %4 s (cible 0.5)")
               .arg(ClientTablette::plafondApi / (1024 * 1024))
               .arg(pire.dureeMs)
               .arg(fois(part))
               .arg(ClientTablette::delaiParDefautMs / 1000),
           part <= 0.5);
    // 256 MiB copied and faulted in page by page slow the whole process: told, not a target.
    ecrire(QStringLiteral("  minuteur du fil GUI : %1 ms de retard au plus").arg(pire.retardMs));
}

void serveurMuet()
{
    QTcpServer muet; // the system accepts the connections; nobody reads or writes on them
    muet.listen(QHostAddress::LocalHost);
    ParametresConnexion p;
    p.port = muet.serverPort();
    p.motDePasse = QStringLiteral("sans-importance");
    const Mesure m = surLePool([&] {
        try {
            ConnexionMariaDb::ouvrir(p);
        } catch (const ErreurBd&) {
        }
    });
    const double rapport = double(m.dureeMs) / (p.delaiConnexionSecondes * 1000);
    ecrire(QStringLiteral("Serveur muet (délai %1 s) : abandon à %2 × le délai (cible 1.2)")
               .arg(p.delaiConnexionSecondes)
               .arg(fois(rapport)),
           rapport <= 1.2);
    ecrire(QStringLiteral("  minuteur du fil GUI : %1 ms de retard (cible %2)").arg(m.retardMs).arg(retardMaxMs),
           m.retardMs <= retardMaxMs);
}

void pairesRsa(int repetitions)
{
    Veilleur veilleur;
    QElapsedTimer chrono;
    chrono.start();
    for (int i = 0; i < repetitions; ++i) {
        QFuture<PaireRsa> paire = ChiffrementTablette::genererPaire();
        attendre([&] { return paire.isFinished(); });
    }
    ecrire(QStringLiteral("Paires RSA : %1 ms chacune en moyenne ; minuteur du fil GUI : %2 ms de retard au plus (cible %3)")
               .arg(chrono.elapsed() / std::max(1, repetitions))
               .arg(veilleur.retard())
               .arg(retardMaxMs),
           veilleur.retard() <= retardMaxMs);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({QStringLiteral("repetitions"), QStringLiteral("Mesures de chaque cas (5)."), QStringLiteral("N"),
                       QStringLiteral("5")});
    options.process(app);
    const int repetitions = std::max(1, options.value(QStringLiteral("repetitions")).toInt());

    {
        TabletteFactice tablette(appareil, cleLien);
        tabletteMuette(tablette, repetitions);
        fermetureEnCours(tablette, repetitions);
        reponseSansFin(tablette, repetitions);
    }
    serveurMuet();
    pairesRsa(repetitions);
    attendreFinTaches();
    return cibleTenue ? 0 : 1;
}
