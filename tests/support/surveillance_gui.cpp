#include "support/surveillance_gui.h"

#include "support/comptes_fil.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <mysql.h>

// Qt's hook for the signals emitted (the one its test library's signal dump uses): called at
// each emission, on the emitting thread, while set.
struct QSignalSpyCallbackSet {
    using BeginCallback = void (*)(QObject* emetteur, int index, void** arguments);
    using EndCallback = void (*)(QObject* emetteur, int index);
    BeginCallback signal_begin_callback;
    BeginCallback slot_begin_callback;
    EndCallback signal_end_callback;
    EndCallback slot_end_callback;
};
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callback_set);

namespace {

// The watch in progress: set on the GUI thread before `actif` turns true, read by the
// functions below on any thread.
std::atomic<bool> actif{false};
pthread_t filGui{};
std::mutex verrouAppels;
QStringList appels;
thread_local int dansNote = 0; // a note being taken: its own calls are not noted
SurveillanceGui* courante = nullptr; // GUI thread only

// The stretch of an event being sampled: odd while one is open, one more at each of its ends,
// so that two samples of the same stretch carry the same number.
std::atomic<std::uint64_t> troncon{0};
std::atomic<std::int64_t> plusLongueAttenteNs{0};

bool surFilGuiSurveille()
{
    return actif.load(std::memory_order_acquire) && pthread_equal(pthread_self(), filGui) && dansNote == 0;
}

void noter(const char* quoi, const char* detail = nullptr)
{
    ++dansNote;
    {
        const std::lock_guard<std::mutex> garde(verrouAppels);
        if (appels.size() < 50)
            appels << (detail ? QStringLiteral("%1 %2").arg(QLatin1String(quoi), QString::fromLocal8Bit(detail))
                              : QString::fromLatin1(quoi));
    }
    --dansNote;
}

std::int64_t cpuFilNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t monotoneNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

long commutationsVolontaires()
{
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return r.ru_nvcsw;
}

// The dispatcher's own wait always holds its wake-up eventfd; a wait that holds none is a
// call of the program's waiting on a socket or a device.
bool estEventfd(int fd)
{
    char chemin[64];
    char cible[64] = {};
    std::snprintf(chemin, sizeof chemin, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(chemin, cible, sizeof cible - 1);
    return n > 0 && std::strstr(cible, "eventfd") != nullptr;
}

// Notes a wait of the program's on a socket or a device; tells whether it is the dispatcher's.
bool examinerAttente(const pollfd* fds, nfds_t n, const char* nom)
{
    const char* genre = nullptr;
    for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].fd < 0) continue;
        if (estEventfd(fds[i].fd)) return true;
        struct stat s{};
        if (fstat(fds[i].fd, &s) != 0) continue;
        if (S_ISSOCK(s.st_mode)) genre = "socket";
        else if (S_ISCHR(s.st_mode) && !genre) genre = "périphérique";
    }
    if (genre) noter(nom, genre);
    return false;
}

// A wait on the GUI thread, watched: the dispatcher's own (a loop run inside an event waiting
// for its next one) is no part of the event's sleep.
template <class Appel>
int attendre(const pollfd* fds, nfds_t n, Appel&& appel)
{
    if (!surFilGuiSurveille() || !examinerAttente(fds, n, "poll") || !courante) return appel();
    courante->attenteDuRepartiteur(true);
    const int resultat = appel();
    if (courante) courante->attenteDuRepartiteur(false);
    return resultat;
}

// What one sample reads of the GUI thread: asleep or not, its context switches, its CPU time,
// and, where the kernel keeps it (/proc/self/task/<tid>/schedstat), its account of the time
// the thread ran and the time it waited for a core, read just before and just after its state.
struct Echantillon {
    bool lu = false;
    bool dort = false;
    long commutations = -1;
    std::int64_t cpuNs = -1;
    bool comptable = false;
    std::int64_t executionAvantNs = 0;
    std::int64_t attenteCoeurAvantNs = 0;
    std::int64_t executionApresNs = 0;
    std::int64_t attenteCoeurApresNs = 0;
    // Read last, for a thread asleep: the time the host took from each core, and the thread's
    // changes of core so far (volSubiNs).
    VolsCoeurs vols;
    long migrations = -1;
    // The monotonic clock just before and just after the account's second reading: the interval
    // between two samples runs from the one to the other, so that the accounts cover it and
    // little more (a watch's thread taken off its core between two of its readings would
    // otherwise have the GUI thread's run and waits in that time taken off an interval that
    // does not hold them).
    std::int64_t avantCompteNs = 0;
    std::int64_t apresCompteNs = 0;
};


long champ(const char* texte, const char* nom)
{
    const char* p = std::strstr(texte, nom);
    return p ? std::strtol(p + std::strlen(nom), nullptr, 10) : -1;
}

Echantillon lireEtat(int fd, int fdCompte, int fdStat, int fdSched, pid_t tid, clockid_t horlogeCpu)
{
    Echantillon e;
    e.comptable = lireCompte(fdCompte, e.executionAvantNs, e.attenteCoeurAvantNs);
    char texte[4096];
    const ssize_t n = pread(fd, texte, sizeof texte - 1, 0);
    if (n <= 0) return {};
    texte[n] = '\0';
    const char* etat = std::strstr(texte, "State:");
    if (etat) {
        etat += 6;
        while (*etat == ' ' || *etat == '\t') ++etat;
        e.dort = *etat == 'S' || *etat == 'D';
    }
    const long volontaires = champ(texte, "\nvoluntary_ctxt_switches:");
    const long forcees = champ(texte, "\nnonvoluntary_ctxt_switches:");
    if (volontaires < 0 || forcees < 0) return {};
    e.commutations = volontaires + forcees;
    timespec t{};
    if (clock_gettime(horlogeCpu, &t) != 0) return {};
    e.cpuNs = std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    e.avantCompteNs = monotoneNs();
    if (e.comptable) e.comptable = lireCompte(fdCompte, e.executionApresNs, e.attenteCoeurApresNs);
    e.apresCompteNs = monotoneNs();
    if (e.comptable && e.dort) {
        e.migrations = migrationsFil(fdSched);
        e.vols = lireVols(fdStat, tid);
    }
    e.lu = true;
    return e;
}

bool socketBloquant(int fd)
{
    struct stat s{};
    if (fstat(fd, &s) != 0 || !S_ISSOCK(s.st_mode)) return false;
    const int drapeaux = fcntl(fd, F_GETFL);
    return drapeaux >= 0 && !(drapeaux & O_NONBLOCK);
}

// Files of the system (fonts, locales, Qt's plugins and settings) may be opened by the
// toolkit at any time; anything else opened from the GUI thread is the program's own file.
bool fichierDuSysteme(const char* chemin)
{
    if (!chemin) return true;
    static const char* const prefixes[] = {"/usr/", "/etc/", "/proc/", "/sys/", "/lib", "/run/", "/var/cache/",
                                           "/dev/null", "/dev/urandom", "/dev/random", "/dev/shm/"};
    for (const char* p : prefixes)
        if (std::strncmp(chemin, p, std::strlen(p)) == 0) return true;
    return std::strstr(chemin, "/fontconfig") != nullptr || std::strstr(chemin, "/.cache/") != nullptr;
}

void examinerOuverture(const char* chemin)
{
    if (surFilGuiSurveille() && !fichierDuSysteme(chemin)) noter("open", chemin);
}

template <class F>
F suivant(const char* nom)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, nom));
}

bool modeDemande(int drapeaux) { return (drapeaux & O_CREAT) || (drapeaux & O_TMPFILE) == O_TMPFILE; }

// The third argument of open, present only with the flags that create a file.
#define LIRE_MODE(drapeaux, mode)                                                                                      \
    do {                                                                                                               \
        if (modeDemande(drapeaux)) {                                                                                   \
            va_list args;                                                                                              \
            va_start(args, drapeaux);                                                                                  \
            (mode) = va_arg(args, mode_t);                                                                             \
            va_end(args);                                                                                              \
        }                                                                                                              \
    } while (false)


// Does the function holding this return address deliver the loop's events (a dispatcher's or
// the application's processEvents, an event loop's exec, the delivery of posted events)?
bool fonctionDeLaBoucle(void* retour)
{
    Dl_info info{};
    void* entree = nullptr;
    const auto adresse = reinterpret_cast<std::uintptr_t>(retour) - 1; // inside the call
    if (!dladdr1(reinterpret_cast<void*>(adresse), &info, &entree, RTLD_DL_SYMENT) || !info.dli_sname || !entree)
        return false;
    const auto* symbole = static_cast<const ElfW(Sym)*>(entree);
    const auto debut = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    if (adresse < debut || adresse >= debut + symbole->st_size) return false; // a function of no export
    for (const char* nom : {"processEvents", "sendPostedEvents", "QEventLoop4exec"})
        if (std::strstr(info.dli_sname, nom)) return true;
    return false;
}

// Is the GUI thread delivering events of its loop, or running the test's body? Read on its
// stack; the functions met are remembered by return address.
bool dansLaBoucle()
{
    static std::unordered_map<void*, bool> connues; // GUI thread only
    void* retours[256];
    const int n = backtrace(retours, 256);
    for (int i = 0; i < n; ++i) {
        auto [it, nouvelle] = connues.try_emplace(retours[i], false);
        if (nouvelle) it->second = fonctionDeLaBoucle(retours[i]);
        if (it->second) return true;
    }
    return false;
}

// A widget, or an object that one owns (its actions, its models, its layouts).
bool objetDEcran(const QObject* objet)
{
    for (; objet; objet = objet->parent())
        if (objet->isWidgetType()) return true;
    return false;
}

QString nomObjet(const QObject* objet)
{
    const QString nom = objet->objectName();
    return QString::fromLatin1(objet->metaObject()->className()) + (nom.isEmpty() ? QString() : u' ' + nom);
}

// The name of a signal by its index among the signals of its class and its bases.
QByteArray nomSignal(const QObject* emetteur, int indexSignal)
{
    const QMetaObject* meta = emetteur->metaObject();
    for (int i = 0, signaux = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod methode = meta->method(i);
        if (methode.methodType() == QMetaMethod::Signal && signaux++ == indexSignal) return methode.name();
    }
    return QByteArray::number(indexSignal);
}

void signalEmis(QObject* emetteur, int index, void**)
{
    if (courante && dansNote == 0 && pthread_equal(pthread_self(), filGui)) courante->signalEmis(emetteur, index);
}

QSignalSpyCallbackSet espionSignaux{signalEmis, nullptr, nullptr, nullptr};

} // namespace

SurveillanceGui::SurveillanceGui()
{
    filGui = pthread_self();
    {
        const std::lock_guard<std::mutex> garde(verrouAppels);
        appels.clear();
    }
    dernierCpuNs_ = cpuFilNs();
    troncon.store(0, std::memory_order_relaxed);
    plusLongueAttenteNs.store(0, std::memory_order_relaxed);
    tidGui_ = pid_t(syscall(SYS_gettid));
    char chemin[64];
    std::snprintf(chemin, sizeof chemin, "/proc/self/task/%ld/schedstat", long(tidGui_));
    fdCompte_ = ::open(chemin, O_RDONLY | O_CLOEXEC); // none: the samples alone (echantillonner)
    fdStat_ = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    std::snprintf(chemin, sizeof chemin, "/proc/self/task/%ld/sched", long(tidGui_));
    fdSched_ = ::open(chemin, O_RDONLY | O_CLOEXEC);
    std::snprintf(chemin, sizeof chemin, "/proc/self/task/%ld/status", long(tidGui_));
    fdEtat_ = ::open(chemin, O_RDONLY | O_CLOEXEC);
    if (fdEtat_ >= 0) echantillonneur_ = std::thread([this] { echantillonner(); });
    else noter("surveillance aveugle : état du fil GUI illisible,", chemin); // fails the check rather than passing blind
    auto* repartiteur = QAbstractEventDispatcher::instance(QThread::currentThread());
    Q_ASSERT(repartiteur);
    // Each call of processEvents begins with one of these two signals, in both the GLib and
    // the Unix dispatchers: what the thread computes between two of them is one turn's work.
    connect(repartiteur, &QAbstractEventDispatcher::awake, this, &SurveillanceGui::tour, Qt::DirectConnection);
    connect(repartiteur, &QAbstractEventDispatcher::aboutToBlock, this, &SurveillanceGui::tour,
            Qt::DirectConnection);
    // Several timers due at once are delivered in one turn (more of them on a busy machine):
    // each event is a stretch of its own.
    courante = this;
    bordEvenementGui.store([](QObject* destinataire, QEvent* evenement) {
        if (courante) courante->bordEvenement(destinataire, evenement);
    }, std::memory_order_release);
    qt_register_signal_spy_callbacks(&espionSignaux);
    actif.store(true, std::memory_order_release);
}

SurveillanceGui::~SurveillanceGui() { arreter(); }

void SurveillanceGui::arreter()
{
    if (!active_) return;
    tour(); // the stretch in progress counts: a wait that ends on its deadline may not turn again
    fermerTroncon();
    fin_.store(true, std::memory_order_release);
    if (echantillonneur_.joinable()) echantillonneur_.join();
    for (int* fd : {&fdEtat_, &fdCompte_, &fdStat_, &fdSched_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    active_ = false;
    actif.store(false, std::memory_order_release);
    qt_register_signal_spy_callbacks(nullptr);
    bordEvenementGui.store(nullptr, std::memory_order_release);
    courante = nullptr;
    disconnect();
    if (auto* repartiteur = QAbstractEventDispatcher::instance(QThread::currentThread()))
        repartiteur->disconnect(this);
}

void SurveillanceGui::tour()
{
    if (!pthread_equal(pthread_self(), filGui)) return;
    const std::int64_t maintenant = cpuFilNs();
    plusLongNs_ = std::max(plusLongNs_, maintenant - dernierCpuNs_);
    dernierCpuNs_ = maintenant;
}

void SurveillanceGui::bordEvenement(QObject* destinataire, QEvent* evenement)
{
    tour();
    dansEvenement_ = !dansEvenement_;
    if (dansEvenement_) {
        // An event sent to a screen by the test's body (a method of the screen called from it),
        // not by an input (a key's shortcut check comes first, sent by the toolkit): what the
        // method does next runs out of every event.
        if (destinataire && evenement && !evenement->spontaneous() && evenement->type() != QEvent::ShortcutOverride
            && objetDEcran(destinataire) && !dansLaBoucle())
            noterHorsEvenement(QStringLiteral("événement %1 à %2")
                                   .arg(QLatin1String(QMetaEnum::fromType<QEvent::Type>().valueToKey(evenement->type())),
                                        nomObjet(destinataire)));
        ouvrirTroncon();
    } else {
        fermerTroncon();
    }
}

void SurveillanceGui::signalEmis(QObject* emetteur, int indexSignal)
{
    if (!active_ || dansEvenement_ || !objetDEcran(emetteur) || dansLaBoucle()) return;
    noterHorsEvenement(
        QStringLiteral("signal %1 de %2").arg(QString::fromLatin1(nomSignal(emetteur, indexSignal)), nomObjet(emetteur)));
}

void SurveillanceGui::noterHorsEvenement(const QString& quoi)
{
    if (horsEvenement_.size() < 20 && !horsEvenement_.contains(quoi)) horsEvenement_ << quoi;
}

QStringList SurveillanceGui::horsEvenement() const { return horsEvenement_; }

void SurveillanceGui::attenteDuRepartiteur(bool debut)
{
    if (!dansEvenement_) return;
    if (debut) fermerTroncon();
    else ouvrirTroncon();
}

// Reads the GUI thread's waits for a core just before and just after `lire` (its own clocks):
// a thread that runs has its account settled, so the two agree unless it lost its core in
// between, before or after the clocks' reading, which cannot be told. Then it reads again, a
// few times; if they never agree, the earlier reading starts a stretch and the later one ends
// it, each covering more. Without this, a stretch took off a wait for a core at its edges that
// it did not hold: on a loaded machine, a thread taken off its core while it reads its
// accounts (a few kernel files) waits tens of milliseconds.
bool SurveillanceGui::reperer(std::int64_t& avantNs, std::int64_t& apresNs, const std::function<void()>& lire)
{
    for (int essai = 0; essai < 4; ++essai) {
        std::int64_t execution = 0;
        if (!lireCompte(fdCompte_, execution, avantNs)) return false;
        lire();
        if (!lireCompte(fdCompte_, execution, apresNs)) return false;
        if (avantNs == apresNs) return true;
    }
    return true;
}

void SurveillanceGui::ouvrirTroncon()
{
    if (tronconOuvert_ || !active_) return;
    tronconOuvert_ = true;
    volontairesDebut_ = commutationsVolontaires();
    // What the stretch will take off, read before its start: read early, each covers more. The
    // slow readings first (the host's time taken, the thread's changes of core), then its waits
    // for a core right against the start, read on both sides of it (reperer).
    std::int64_t execution = 0;
    debutComptable_ = lireCompte(fdCompte_, execution, attenteCoeurDebutNs_);
    if (debutComptable_) {
        migrationsDebut_ = migrationsFil(fdSched_);
        volsDebut_ = lireVols(fdStat_, tidGui_).ticks;
        std::int64_t apres = 0;
        reperer(attenteCoeurDebutNs_, apres, [this] {
            cpuDebutNs_ = cpuFilNs();
            monotoneDebutNs_ = monotoneNs();
        });
    } else {
        cpuDebutNs_ = cpuFilNs();
        monotoneDebutNs_ = monotoneNs();
    }
    troncon.fetch_add(1, std::memory_order_acq_rel);
}

void SurveillanceGui::fermerTroncon()
{
    if (!tronconOuvert_) return;
    tronconOuvert_ = false;
    troncon.fetch_add(1, std::memory_order_acq_rel);
    plusDeVolontaires_ = std::max(plusDeVolontaires_, commutationsVolontaires() - volontairesDebut_);
    // The stretch's sleep as the kernel counts it, read by the thread itself at its end: its
    // length less its own CPU time, its waits for a core and what the host can have taken from
    // it on its cores (volSubiNs), each read after the end so that it covers the whole stretch.
    std::int64_t finNs = 0, cpuNs = 0, avant = 0, attenteCoeurNs = 0;
    const bool comptable = debutComptable_ && reperer(avant, attenteCoeurNs, [&] {
        finNs = monotoneNs();
        cpuNs = cpuFilNs();
    });
    if (!comptable) return;
    const VolsCoeurs vols = lireVols(fdStat_, tidGui_);
    const long migrations = migrationsFil(fdSched_);
    const std::int64_t dureeNs = finNs - monotoneDebutNs_;
    const std::int64_t resteNs = dureeNs - (cpuNs - cpuDebutNs_) - (attenteCoeurNs - attenteCoeurDebutNs_);
    const std::int64_t volNs = volSubiNs(
        volsDebut_, vols, migrations < 0 || migrationsDebut_ < 0 ? -1 : migrations - migrationsDebut_, resteNs);
    const std::int64_t sommeilNs = resteNs - volNs;
    // The terms of the long stretches, for who studies the watch on a loaded machine.
    static const bool journal = qEnvironmentVariableIsSet("TARMELON_SURVEILLANCE_TERMES");
    if (journal && dureeNs > 50'000'000)
        std::fprintf(stderr, "[ termes ] durée %.1f ms, CPU %.1f, attente d'un cœur %.1f, vol %.1f, %ld migrations, "
                             "%ld sommeils -> sommeil %.1f ms\n",
                     dureeNs / 1e6, (cpuNs - cpuDebutNs_) / 1e6, (attenteCoeurNs - attenteCoeurDebutNs_) / 1e6,
                     volNs / 1e6, migrations - migrationsDebut_, commutationsVolontaires() - volontairesDebut_,
                     sommeilNs / 1e6);
    std::int64_t connu = plusLongueAttenteNs.load(std::memory_order_relaxed);
    while (sommeilNs > connu && !plusLongueAttenteNs.compare_exchange_weak(connu, sommeilNs)) {
    }
}

// The watch's own thread: every 2 ms while the GUI thread is inside an event, samples it, and
// adds to that stretch the time it slept between two samples that both find it asleep (the
// event in progress, which fermerTroncon has not counted yet, or a kernel without the account):
// - with the kernel's account of the thread, the time between the two samples less the time it
//   ran, the time it waited for a core and what the host can have taken from it in between (on
//   the cores it used, one at a time: volSubiNs), however many times it woke and slept again.
//   Each is read so that it covers at least the time between the two samples;
// - else only when the thread neither ran nor switched in between: asleep all that time.
// A busy machine spaces the samples out and makes the thread wait longer for a core, which is
// taken off: it can lower the figure, never raise it.
void SurveillanceGui::echantillonner()
{
    clockid_t horlogeCpu{};
    if (pthread_getcpuclockid(filGui, &horlogeCpu) != 0) return;
    struct Reference {
        std::uint64_t troncon = 0; // even: none
        Echantillon e;
        std::int64_t apresNs = 0; // when its reading ended
    } reference;
    std::uint64_t tronconCumule = 0;
    std::int64_t cumulNs = 0;
    while (!fin_.load(std::memory_order_acquire)) {
        const timespec pas{0, 2'000'000};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &pas, nullptr);
        const std::uint64_t avant = troncon.load(std::memory_order_acquire);
        if (avant % 2 == 0) {
            reference.troncon = 0;
            continue;
        }
        const std::int64_t debutNs = monotoneNs();
        const Echantillon e = lireEtat(fdEtat_, fdCompte_, fdStat_, fdSched_, tidGui_, horlogeCpu);
        const std::int64_t finNs = monotoneNs();
        if (troncon.load(std::memory_order_acquire) != avant || !e.lu) {
            reference.troncon = 0;
            continue;
        }
        // A thread that runs or waits for a core has its account unsettled: the reference stays
        // the last sample that found it asleep.
        if (!e.dort) continue;
        if (reference.troncon == avant) {
            const Echantillon& r = reference.e;
            std::int64_t sommeilNs = 0;
            bool prouve = false;
            if (e.comptable && r.comptable) {
                const std::int64_t resteNs = (e.avantCompteNs - r.apresCompteNs)
                                             - (e.executionApresNs - r.executionApresNs)
                                             - (e.attenteCoeurApresNs - r.attenteCoeurApresNs);
                const long migrations =
                    e.migrations < 0 || r.migrations < 0 ? -1 : e.migrations - r.migrations;
                sommeilNs = resteNs - volSubiNs(r.vols.ticks, e.vols, migrations, resteNs);
                prouve = true;
            } else if (r.commutations == e.commutations && r.cpuNs == e.cpuNs) {
                sommeilNs = debutNs - reference.apresNs;
                prouve = true;
            }
            if (prouve) {
                if (tronconCumule != avant) {
                    tronconCumule = avant;
                    cumulNs = 0;
                }
                // Not bounded below at zero: what one interval takes off too much stays taken off.
                cumulNs += sommeilNs;
                std::int64_t connu = plusLongueAttenteNs.load(std::memory_order_relaxed);
                while (cumulNs > connu && !plusLongueAttenteNs.compare_exchange_weak(connu, cumulNs)) {
                }
            }
        }
        reference = {avant, e, finNs};
    }
}

double SurveillanceGui::plusLongueAttenteMs() const
{
    return double(plusLongueAttenteNs.load(std::memory_order_acquire)) / 1e6;
}

long SurveillanceGui::plusDeCommutationsVolontaires() const
{
    long plus = plusDeVolontaires_;
    if (tronconOuvert_ && pthread_equal(pthread_self(), filGui))
        plus = std::max(plus, commutationsVolontaires() - volontairesDebut_);
    return plus;
}

double SurveillanceGui::plusLongTravailMs() const
{
    std::int64_t plusLong = plusLongNs_;
    if (active_ && pthread_equal(pthread_self(), filGui)) plusLong = std::max(plusLong, cpuFilNs() - dernierCpuNs_);
    return double(plusLong) / 1e6;
}

QStringList SurveillanceGui::appelsBloquants() const
{
    const std::lock_guard<std::mutex> garde(verrouAppels);
    return appels;
}

QString SurveillanceGui::resume() const
{
    const QStringList liste = appelsBloquants();
    return QStringLiteral("plus long travail du fil GUI : %1 ms ; plus longue attente dans un événement : %2 ms "
                          "(jusqu'à %3 commutations volontaires) ; appels qui peuvent attendre : %4%5")
        .arg(plusLongTravailMs(), 0, 'f', 1)
        .arg(plusLongueAttenteMs(), 0, 'f', 1)
        .arg(plusDeCommutationsVolontaires())
        .arg(liste.size())
        .arg(liste.isEmpty() ? QString() : QStringLiteral(" (") + liste.mid(0, 8).join(QStringLiteral(", ")) + ')')
        + (horsEvenement_.isEmpty() ? QString()
                                    : QStringLiteral(" ; hors de tout événement : ") + horsEvenement_.join(QStringLiteral(", ")));
}

double borneTravailGuiMs(double ms)
{
    constexpr double margeNoyauMs = 120;
#if defined(__SANITIZE_ADDRESS__)
    return (ms + margeNoyauMs) * 3;
#else
    return ms + margeNoyauMs;
#endif
}

double borneAttenteGuiMs(double ms)
{
    constexpr double margeVerrouMs = 100;
#if defined(__SANITIZE_ADDRESS__)
    return (ms + margeVerrouMs) * 3;
#else
    return ms + margeVerrouMs;
#endif
}

// The functions below take the place of the C library's and the connector's in the test
// program: each notes the call when it comes from the watched GUI thread, then makes it.

extern "C" {

int poll(pollfd* fds, nfds_t n, int delai)
{
    static const auto vrai = suivant<int (*)(pollfd*, nfds_t, int)>("poll");
    if (delai == 0) return vrai(fds, n, delai);
    return attendre(fds, n, [&] { return vrai(fds, n, delai); });
}

int ppoll(pollfd* fds, nfds_t n, const timespec* delai, const sigset_t* masque)
{
    static const auto vrai = suivant<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    if (delai && delai->tv_sec == 0 && delai->tv_nsec == 0) return vrai(fds, n, delai, masque);
    return attendre(fds, n, [&] { return vrai(fds, n, delai, masque); });
}

int connect(int fd, const sockaddr* adresse, socklen_t taille)
{
    static const auto vrai = suivant<int (*)(int, const sockaddr*, socklen_t)>("connect");
    if (surFilGuiSurveille() && adresse && adresse->sa_family != AF_UNIX && socketBloquant(fd)) noter("connect");
    return vrai(fd, adresse, taille);
}

ssize_t recv(int fd, void* tampon, size_t taille, int drapeaux)
{
    static const auto vrai = suivant<ssize_t (*)(int, void*, size_t, int)>("recv");
    if (!(drapeaux & MSG_DONTWAIT) && surFilGuiSurveille() && socketBloquant(fd)) noter("recv");
    return vrai(fd, tampon, taille, drapeaux);
}

ssize_t send(int fd, const void* tampon, size_t taille, int drapeaux)
{
    static const auto vrai = suivant<ssize_t (*)(int, const void*, size_t, int)>("send");
    if (!(drapeaux & MSG_DONTWAIT) && surFilGuiSurveille() && socketBloquant(fd)) noter("send");
    return vrai(fd, tampon, taille, drapeaux);
}

int open(const char* chemin, int drapeaux, ...)
{
    static const auto vrai = suivant<int (*)(const char*, int, ...)>("open");
    mode_t mode = 0;
    LIRE_MODE(drapeaux, mode);
    examinerOuverture(chemin);
    return vrai(chemin, drapeaux, mode);
}

int open64(const char* chemin, int drapeaux, ...)
{
    static const auto vrai = suivant<int (*)(const char*, int, ...)>("open64");
    mode_t mode = 0;
    LIRE_MODE(drapeaux, mode);
    examinerOuverture(chemin);
    return vrai(chemin, drapeaux, mode);
}

int openat(int dossier, const char* chemin, int drapeaux, ...)
{
    static const auto vrai = suivant<int (*)(int, const char*, int, ...)>("openat");
    mode_t mode = 0;
    LIRE_MODE(drapeaux, mode);
    examinerOuverture(chemin);
    return vrai(dossier, chemin, drapeaux, mode);
}

int openat64(int dossier, const char* chemin, int drapeaux, ...)
{
    static const auto vrai = suivant<int (*)(int, const char*, int, ...)>("openat64");
    mode_t mode = 0;
    LIRE_MODE(drapeaux, mode);
    examinerOuverture(chemin);
    return vrai(dossier, chemin, drapeaux, mode);
}

// The connector's calls that talk to the server.
MYSQL* STDCALL mysql_real_connect(MYSQL* m, const char* hote, const char* utilisateur, const char* mdp,
                                  const char* base, unsigned int port, const char* socket, unsigned long options)
{
    static const auto vrai = suivant<decltype(&mysql_real_connect)>("mysql_real_connect");
    if (surFilGuiSurveille()) noter("mysql_real_connect");
    return vrai(m, hote, utilisateur, mdp, base, port, socket, options);
}

int STDCALL mysql_real_query(MYSQL* m, const char* requete, unsigned long taille)
{
    static const auto vrai = suivant<decltype(&mysql_real_query)>("mysql_real_query");
    if (surFilGuiSurveille()) noter("mysql_real_query");
    return vrai(m, requete, taille);
}

int STDCALL mysql_stmt_prepare(MYSQL_STMT* s, const char* requete, unsigned long taille)
{
    static const auto vrai = suivant<decltype(&mysql_stmt_prepare)>("mysql_stmt_prepare");
    if (surFilGuiSurveille()) noter("mysql_stmt_prepare");
    return vrai(s, requete, taille);
}

int STDCALL mysql_stmt_execute(MYSQL_STMT* s)
{
    static const auto vrai = suivant<decltype(&mysql_stmt_execute)>("mysql_stmt_execute");
    if (surFilGuiSurveille()) noter("mysql_stmt_execute");
    return vrai(s);
}

int STDCALL mysql_stmt_store_result(MYSQL_STMT* s)
{
    static const auto vrai = suivant<decltype(&mysql_stmt_store_result)>("mysql_stmt_store_result");
    if (surFilGuiSurveille()) noter("mysql_stmt_store_result");
    return vrai(s);
}

MYSQL_RES* STDCALL mysql_store_result(MYSQL* m)
{
    static const auto vrai = suivant<decltype(&mysql_store_result)>("mysql_store_result");
    if (surFilGuiSurveille()) noter("mysql_store_result");
    return vrai(m);
}

} // extern "C"
