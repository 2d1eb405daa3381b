#include "support/surveillance_gui.h"

#include "support/comptes_fil.h"

#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QMutex>
#include <QWaitCondition>
#include <QtConcurrent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <iostream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Spends `ms` of this thread's own CPU time.
void calculer(int ms)
{
    timespec debut{}, t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &debut);
    do {
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    } while ((t.tv_sec - debut.tv_sec) * 1000 + (t.tv_nsec - debut.tv_nsec) / 1'000'000 < ms);
}

} // namespace

// The watch tells one long handler from many short ones, whatever the machine's load: it
// counts the GUI thread's CPU time per turn of the loop, not the time between two turns.
TEST(SurveillanceGui, MesureLeTravailDUnTourPasLaSommeDesTours)
{
    {
        SurveillanceGui surveillance;
        for (int i = 0; i < 10; ++i) QTimer::singleShot(i * 5, [] { calculer(15); });
        QTest::qWait(200);
        surveillance.arreter();
        EXPECT_GE(surveillance.plusLongTravailMs(), 14.0);
        EXPECT_LT(surveillance.plusLongTravailMs(), 100.0) << surveillance.resume().toStdString();
        EXPECT_TRUE(surveillance.appelsBloquants().isEmpty()) << surveillance.resume().toStdString();
    }
    {
        SurveillanceGui surveillance;
        QTimer::singleShot(0, [] { calculer(150); });
        QTest::qWait(300);
        EXPECT_GE(surveillance.plusLongTravailMs(), 149.0);
    }
    {
        // Events sent from inside a handler (a widget's creation sends dozens) do not split it.
        SurveillanceGui surveillance;
        QTimer::singleShot(0, [] {
            calculer(60);
            QObject cible;
            QEvent e(QEvent::User);
            QCoreApplication::sendEvent(&cible, &e);
            calculer(60);
        });
        QTest::qWait(300);
        EXPECT_GE(surveillance.plusLongTravailMs(), 119.0);
    }
}

// A GUI thread that sleeps inside an event (a sleep, a worker's result awaited, a lock) spends
// no CPU and makes none of the noted calls: the watch sees it asleep. The loop's own wait for
// its next event, in a loop run inside an event or between two events, is not a sleep of the
// window's.
TEST(SurveillanceGui, VoitLeFilGuiQuiAttendDansUnEvenement)
{
    struct Cas {
        const char* nom;
        std::function<void()> action;
        bool attend;
    };
    const std::vector<Cas> cas{
        {"sommeil", [] { usleep(400'000); }, true},
        {"résultat d'un fil attendu",
         [] { QtConcurrent::run([] { QThread::msleep(400); }).waitForFinished(); }, true},
        {"verrou tenu par un autre fil",
         [] {
             QMutex verrou;
             std::thread autre([&] {
                 const QMutexLocker garde(&verrou);
                 QThread::msleep(400);
             });
             while (verrou.tryLock())
                 verrou.unlock(); // until the other thread holds it
             verrou.lock();
             verrou.unlock();
             autre.join();
         },
         true},
        // Waits cut into sleeps of a millisecond: each sleep is short, the window is held all along.
        {"sommeils de 1 ms",
         [] {
             for (int i = 0; i < 400; ++i) QThread::usleep(1000);
         },
         true},
        {"condition attendue 1 ms à la fois",
         [] {
             QMutex verrou;
             QWaitCondition condition;
             const QMutexLocker garde(&verrou);
             for (int i = 0; i < 400; ++i) condition.wait(&verrou, 1);
         },
         true},
        {"appareil interrogé chaque milliseconde",
         [] {
             int tube[2];
             if (pipe(tube) != 0) return;
             for (int i = 0; i < 400; ++i) {
                 pollfd p{tube[0], POLLIN, 0};
                 ::poll(&p, 1, 1);
             }
             ::close(tube[0]);
             ::close(tube[1]);
         },
         true},
        {"boucle dans l'événement",
         [] {
             QEventLoop boucle;
             QTimer::singleShot(400, &boucle, &QEventLoop::quit);
             boucle.exec();
         },
         false},
        {"calcul", [] { calculer(150); }, false},
    };
    for (const Cas& c : cas) {
        SurveillanceGui surveillance;
        bool fait = false;
        parLaBoucle([&] {
            c.action();
            fait = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return fait; }, 20'000)) << c.nom;
        surveillance.arreter();
        std::cout << "[ mesure ] " << c.nom << " : " << surveillance.resume().toStdString() << "\n";
        if (c.attend) {
            // Samples spaced out on a busy machine can only shorten the figure.
            EXPECT_GE(surveillance.plusLongueAttenteMs(), 200.0) << c.nom << " : " << surveillance.resume().toStdString();
            EXPECT_LT(surveillance.plusLongueAttenteMs(), 10'000.0) << c.nom;
            EXPECT_GE(surveillance.plusDeCommutationsVolontaires(), 1) << c.nom;
            EXPECT_LT(surveillance.plusLongTravailMs(), 100.0) << c.nom << " : " << surveillance.resume().toStdString();
        } else {
            EXPECT_LT(surveillance.plusLongueAttenteMs(), borneAttenteGuiMs(0))
                << c.nom << " : " << surveillance.resume().toStdString();
        }
    }
    {
        // The test's own body sleeping between two turns of the loop holds no event.
        SurveillanceGui surveillance;
        QTimer::singleShot(0, [] {});
        QTest::qWait(50);
        usleep(400'000);
        QTest::qWait(50);
        surveillance.arreter();
        EXPECT_LT(surveillance.plusLongueAttenteMs(), borneAttenteGuiMs(0)) << surveillance.resume().toStdString();
    }
}

// A busy machine does not make a free GUI thread look held: sharing its core with threads that
// never sleep, it waits for the core, often and long, and that is not a sleep of its own; its
// short sleeps are counted still.
TEST(SurveillanceGui, UnCoeurOccupeNeFaitPasUneAttente)
{
    cpu_set_t avant;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof avant, &avant), 0);
    int coeur = 0;
    while (coeur < CPU_SETSIZE && !CPU_ISSET(coeur, &avant)) ++coeur;
    cpu_set_t un;
    CPU_ZERO(&un);
    CPU_SET(coeur, &un);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof un, &un), 0);
    std::atomic<bool> fin{false};
    std::vector<std::thread> occupants;
    for (int i = 0; i < 3; ++i)
        occupants.emplace_back([&] {
            pthread_setaffinity_np(pthread_self(), sizeof un, &un);
            while (!fin.load(std::memory_order_relaxed)) {
            }
        });
    struct Cas {
        const char* nom;
        std::function<void()> action;
    };
    const std::vector<Cas> cas{
        {"calcul", [] { calculer(150); }},
        {"calcul coupé de sommeils de 1 ms",
         [] {
             for (int i = 0; i < 30; ++i) {
                 calculer(5);
                 QThread::usleep(1000);
             }
         }},
    };
    for (const Cas& c : cas) {
        SurveillanceGui surveillance;
        bool fait = false;
        parLaBoucle([&] {
            c.action();
            fait = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return fait; }, 60'000)) << c.nom;
        surveillance.arreter();
        std::cout << "[ mesure ] cœur occupé, " << c.nom << " : " << surveillance.resume().toStdString() << "\n";
        EXPECT_LT(surveillance.plusLongueAttenteMs(), borneAttenteGuiMs(0))
            << c.nom << " : " << surveillance.resume().toStdString();
    }
    fin = true;
    for (std::thread& t : occupants) t.join();
    pthread_setaffinity_np(pthread_self(), sizeof avant, &avant);
}

// What the host took from the cores is taken off a stretch only as far as the thread can have
// lost it: on one core at a time, on no more cores than it changed to plus one, within the time
// its run and its waits for a core leave. Ticks of 10 ms here.
TEST(SurveillanceGui, LeTempsPrisParLHoteBorneParCeQueLeFilAPuPerdre)
{
    struct Cas {
        const char* nom;
        std::vector<long long> ecarts; // ticks taken from each core the thread may run on
        long migrations;
        std::int64_t resteMs;
        std::int64_t attenduMs;
    };
    const std::vector<Cas> cas{
        {"un seul cœur, le plus pris", {0, 3, 1}, 0, 400, 30},
        {"deux cœurs pris tout du long, nombreux changements", {20, 20}, 50, 400, 210},
        {"un cœur pris, les autres non", {5, 0, 0, 0}, 3, 400, 50},
        {"changements inconnus", {4, 2, 1}, -1, 400, 60},
        {"pas plus que le reste du tronçon", {30}, 0, 100, 100},
        {"reste nul ou négatif", {30, 30}, 1, -5, 0},
        {"compteur revenu en arrière", {-3, 0}, 1, 400, 0},
        {"aucun cœur lu", {}, 0, 400, 0},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(volPrisNs(c.ecarts, c.migrations, c.resteMs * 1'000'000, 100), c.attenduMs * 1'000'000) << c.nom;
}

// A wait on a socket, a blocking socket call or a file of the program's, made from the GUI
// thread, is noted; the same exchange made the event loop's way is not.
TEST(SurveillanceGui, NoteLesAppelsQuiPeuventAttendre)
{
    int paire[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, paire), 0);
    QTemporaryDir dossier;
    {
        SurveillanceGui surveillance;
        QTimer::singleShot(0, [&] {
            pollfd p{paire[0], POLLIN, 0};
            ::poll(&p, 1, 20);
        });
        QTimer::singleShot(0, [&] {
            char c;
            (void)::send(paire[1], "x", 1, 0);
            (void)::recv(paire[0], &c, 1, 0);
        });
        QTimer::singleShot(0, [&] {
            QFile f(dossier.filePath(QStringLiteral("preferences.ini")));
            (void)f.open(QIODevice::WriteOnly);
        });
        QTest::qWait(100);
        surveillance.arreter();
        EXPECT_EQ(surveillance.appelsBloquants(),
                  (QStringList{QStringLiteral("poll socket"), QStringLiteral("send"), QStringLiteral("recv"),
                               QStringLiteral("open ") + dossier.filePath(QStringLiteral("preferences.ini"))}));
    }
    {
        // Out of the watch, or from another thread, nothing is noted.
        SurveillanceGui surveillance;
        std::thread autre([&] {
            pollfd p{paire[0], POLLIN, 0};
            ::poll(&p, 1, 20);
        });
        autre.join();
        QTcpServer serveur;
        ASSERT_TRUE(serveur.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, serveur.serverPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000));
        client.write("bonjour");
        ASSERT_TRUE(QTest::qWaitFor([&] { return serveur.hasPendingConnections(); }, 5000));
        QTcpSocket* recu = serveur.nextPendingConnection();
        ASSERT_TRUE(QTest::qWaitFor([&] { return recu->bytesAvailable() >= 7; }, 5000));
        EXPECT_EQ(recu->readAll(), QByteArray("bonjour"));
        surveillance.arreter();
        EXPECT_TRUE(surveillance.appelsBloquants().isEmpty()) << surveillance.resume().toStdString();
    }
    ::close(paire[0]);
    ::close(paire[1]);
}

// The watch sees only events: a step that the test's body runs on a screen itself would run
// unwatched, so it is noted and fails the check; the same step through the loop, by an input
// or in a posted event, is watched and not noted. The loop's own work meanwhile is not noted.
TEST(SurveillanceGui, RefuseUneEtapeHorsDeTouteEvenement)
{
    QWidget ecran;
    auto* bouton = new QPushButton(QStringLiteral("Encaisser"), &ecran);
    auto* champ = new QLineEdit(&ecran);
    bouton->setObjectName(QStringLiteral("encaisser"));
    int clics = 0;
    QObject::connect(bouton, &QPushButton::clicked, [&] { ++clics; });
    champ->setGeometry(0, 40, 200, 30);
    ecran.resize(300, 100);
    ecran.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ecran));
    struct Cas {
        const char* nom;
        std::function<void()> etape;
        bool note;
    };
    const std::vector<Cas> cas{
        {"click() du corps", [&] { bouton->click(); }, true},
        {"texte posé par le corps", [&] { champ->setText(QStringLiteral("12000")); }, true},
        {"fenêtre montrée par le corps", [&] { ecran.hide(); ecran.show(); }, true},
        {"clic de la souris", [&] { QTest::mouseClick(bouton, Qt::LeftButton); }, false},
        {"touches", [&] { QTest::keyClicks(champ, QStringLiteral("500")); }, false},
        {"étape dans un événement", [&] {
             ASSERT_TRUE(parLaBoucleEtAttendre([&] { bouton->click(); }, [] { return true; }));
         }, false},
        {"boucle qui tourne", [&] { QTest::qWait(100); }, false},
    };
    for (const Cas& c : cas) {
        SurveillanceGui surveillance;
        c.etape();
        QTest::qWait(20);
        surveillance.arreter();
        EXPECT_EQ(!surveillance.horsEvenement().isEmpty(), c.note)
            << c.nom << " : " << surveillance.resume().toStdString();
    }
    EXPECT_EQ(clics, 3);
}
