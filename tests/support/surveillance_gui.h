#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Watches the GUI thread while a screen works, in terms that a busy or small machine does not
// change:
// - the longest stretch of the GUI thread's own CPU time (CLOCK_THREAD_CPUTIME_ID) spent on one
//   event delivered from its loop, or between two turns of the loop: time spent waiting for a
//   core is not counted, only the work that kept the window from answering;
// - the longest time the GUI thread slept inside one event (on a lock, a condition, a future,
//   a sleep, a read from a disk), the loop's own wait for its next event excepted, whatever the
//   length of each sleep: a wait spends no CPU and may make no call of those below, and one cut
//   into sleeps of a millisecond (a loop of short sleeps, a condition awaited 1 ms at a time, a
//   device polled every millisecond) holds the window as long as one sleep. The kernel counts,
//   for each thread, the time it ran and the time it waited for a core
//   (/proc/self/task/<tid>/schedstat): at the end of each stretch of an event, the GUI thread
//   takes off the stretch's length its own CPU time, its waits for a core and the time the host
//   took from the cores it may run on (/proc/stat), each read so that it covers the stretch at
//   least; the host's share no more than the thread can have lost to it (one core at a time,
//   support/comptes_fil.h, volPrisNs) within what the first two leave. A busy machine makes the thread wait longer for a core, which is taken off: it can
//   lower the figure, never raise it. For the event in progress, and where the kernel keeps no
//   such account, a thread of the watch's samples the GUI thread every 2 ms while it is inside
//   an event, and counts the time between two samples that both find it asleep, less the same
//   account in between (without it, only when neither its context switches nor its CPU time
//   moved); a busy machine only spaces the samples out. The number of times the thread left the
//   processor of its own accord in that event (getrusage, RUSAGE_THREAD) goes with it in the
//   summary;
// - every call made from the GUI thread, inside the loop's work, that can wait on the outside:
//   a database statement or connection (the connector's entry points), a socket connection
//   or a wait on a socket (poll with a time limit, not the dispatcher's own), a file opened
//   outside the system's folders;
// - what the test's body did to a screen itself, out of every event of the loop: a signal of a
//   widget (or of an object that a widget owns) or an event sent to one, while no loop delivers
//   events (no processEvents, exec or sendPostedEvents under it). The watch sees only events:
//   a screen's method called from the body, or a button's click(), would run unwatched, and
//   the test would think it watched the action. Inputs (QTest's clicks and keys) are events;
//   a step that no input reaches runs in a posted event (parLaBoucleEtAttendre).
//
// One watch at a time, made and read on the GUI thread, out of any event (in a test's body). The
// calls are caught by functions of the same name as the C library's and the connector's, in
// surveillance_gui.cpp, which the test program links in as soon as a test uses this class; they
// pass every call on unchanged.
class SurveillanceGui : public QObject
{
public:
    SurveillanceGui(); // starts watching at once
    ~SurveillanceGui() override;

    void arreter();

    // The longest stretch of GUI-thread CPU time on one event or between two turns of the
    // loop, in ms, the stretch in progress included.
    double plusLongTravailMs() const;
    // The calls that could wait, in the order made ("mysql_stmt_execute", "poll socket",
    // "open /tmp/…/config/preferences.ini"), at most 50.
    QStringList appelsBloquants() const;
    // The longest time the GUI thread slept inside one event, in ms, the event in progress
    // included, and the most times it left the processor of its own accord in one event.
    double plusLongueAttenteMs() const;
    long plusDeCommutationsVolontaires() const;
    // What the test's body did to the screens out of every event ("signal textChanged de
    // QLineEdit champMontantRecu", "événement Show à QDialog"), the first 20 of them.
    QStringList horsEvenement() const;
    // One line for a failure message: the figures and the first calls.
    QString resume() const;

    // For the functions that stand in for the C library's (surveillance_gui.cpp): the GUI
    // thread enters an event (its receiver and the event) or leaves it (none), or the
    // dispatcher's own wait begins or ends; a widget's signal is emitted on the GUI thread.
    void bordEvenement(QObject* destinataire, QEvent* evenement);
    void attenteDuRepartiteur(bool debut);
    void signalEmis(QObject* emetteur, int indexSignal);

private:
    void tour();
    void ouvrirTroncon();
    void fermerTroncon();
    void echantillonner();
    void noterHorsEvenement(const QString& quoi);
    bool reperer(std::int64_t& avantNs, std::int64_t& apresNs, const std::function<void()>& lire);

    std::int64_t dernierCpuNs_ = 0;
    std::int64_t plusLongNs_ = 0;
    bool active_ = true;
    // The event in progress (the application marks its start and its end in turn) and the
    // stretch of it being sampled, cut at each wait of a loop run inside it.
    bool dansEvenement_ = false;
    bool tronconOuvert_ = false;
    long volontairesDebut_ = 0;
    // The stretch's start, in the kernel's account of the thread (fermerTroncon).
    bool debutComptable_ = false;
    std::int64_t monotoneDebutNs_ = 0;
    std::int64_t cpuDebutNs_ = 0;
    std::int64_t attenteCoeurDebutNs_ = 0;
    long migrationsDebut_ = -1;
    std::vector<long long> volsDebut_; // the host's time taken from each core, in ticks
    long plusDeVolontaires_ = 0;
    QStringList horsEvenement_;
    int fdEtat_ = -1; // /proc/self/task/<tid>/status of the GUI thread
    int fdCompte_ = -1; // /proc/self/task/<tid>/schedstat of the GUI thread
    int fdStat_ = -1; // /proc/stat
    int fdSched_ = -1; // /proc/self/task/<tid>/sched of the GUI thread
    int tidGui_ = 0;
    std::thread echantillonneur_;
    std::atomic<bool> fin_{false};
};

// Called by the test main's application at the start and at the end of each event the GUI
// thread delivers from its loop (support/main_test.cpp), while a watch is on.
extern std::atomic<void (*)(QObject*, QEvent*)> bordEvenementGui;

// The bound for `plusLongTravailMs`: `ms` and a margin of 120 ms, three times more under the
// sanitizers, which slow every instruction down. The margin: on a virtual machine under load,
// the kernel can charge the GUI thread about 100 ms of CPU time in one stretch for no work of
// its own (a thread that maps or frees memory waits, spinning, until the process's other cores
// have flushed their address caches, and a core the host has set aside answers late).
double borneTravailGuiMs(double ms);
// The bound for `plusLongueAttenteMs`: `ms` and a margin of 100 ms, three times more under the
// sanitizers. The margin: the GUI thread may find a lock (a queue of posted events, a pool's)
// held by a worker that a busy machine has taken off its core, and sleep until it runs again;
// and the host's time taken from a core is counted in hundredths of a second.
double borneAttenteGuiMs(double ms);

// The GUI thread was never held: no stretch of its CPU time over `ms`, no sleep inside one event
// over `ms` (each with its margin, as above) and no call that could wait; and the watch saw the
// steps, none of them run by the test's body out of every event.
#define EXPECT_GUI_LIBRE(surveillance, ms)                                                                     \
    do {                                                                                                       \
        EXPECT_TRUE((surveillance).horsEvenement().isEmpty())                                                  \
            << "étapes faites hors de tout événement, que la surveillance ne voit pas : "                     \
            << (surveillance).horsEvenement().join(QStringLiteral(", ")).toStdString();                        \
        EXPECT_TRUE((surveillance).appelsBloquants().isEmpty()) << (surveillance).resume().toStdString();     \
        EXPECT_LT((surveillance).plusLongTravailMs(), borneTravailGuiMs(ms)) << (surveillance).resume().toStdString(); \
        EXPECT_LT((surveillance).plusLongueAttenteMs(), borneAttenteGuiMs(ms)) << (surveillance).resume().toStdString(); \
    } while (false)

// Has the event loop run `action`, as it runs an input: a GUI-thread watch then counts its work
// as one stretch, where work done from the test's own body is cut at each event it sends.
inline void parLaBoucle(std::function<void()> action)
{
    QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
}

// The same, then waits until the loop has run `action` and `montre` holds (what the step shows
// once its work is done), at most `ms`: a watch then covers the step's work as a whole.
[[nodiscard]] inline bool parLaBoucleEtAttendre(std::function<void()> action, const std::function<bool()>& montre,
                                                int ms = 10'000)
{
    auto fait = std::make_shared<bool>(false);
    parLaBoucle([fait, action = std::move(action)] {
        action();
        *fait = true;
    });
    return QTest::qWaitFor([&] { return *fait && montre(); }, ms);
}
