#include "support/surveillance_gui.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <mysql.h>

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

// What one sample reads of the GUI thread: asleep or not, its context switches, its CPU time.
struct Echantillon {
    bool dort = false;
    long commutations = -1;
    std::int64_t cpuNs = -1;
};

long champ(const char* texte, const char* nom)
{
    const char* p = std::strstr(texte, nom);
    return p ? std::strtol(p + std::strlen(nom), nullptr, 10) : -1;
}

Echantillon lireEtat(int fd, clockid_t horlogeCpu)
{
    char texte[4096];
    const ssize_t n = pread(fd, texte, sizeof texte - 1, 0);
    if (n <= 0) return {};
    texte[n] = '\0';
    Echantillon e;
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
    char chemin[64];
    std::snprintf(chemin, sizeof chemin, "/proc/self/task/%ld/status", long(syscall(SYS_gettid)));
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
    bordEvenementGui.store([] {
        if (courante) courante->bordEvenement();
    }, std::memory_order_release);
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
    if (fdEtat_ >= 0) ::close(fdEtat_);
    fdEtat_ = -1;
    active_ = false;
    actif.store(false, std::memory_order_release);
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

void SurveillanceGui::bordEvenement()
{
    tour();
    dansEvenement_ = !dansEvenement_;
    if (dansEvenement_) ouvrirTroncon();
    else fermerTroncon();
}

void SurveillanceGui::attenteDuRepartiteur(bool debut)
{
    if (!dansEvenement_) return;
    if (debut) fermerTroncon();
    else ouvrirTroncon();
}

void SurveillanceGui::ouvrirTroncon()
{
    if (tronconOuvert_ || !active_) return;
    tronconOuvert_ = true;
    volontairesDebut_ = commutationsVolontaires();
    troncon.fetch_add(1, std::memory_order_acq_rel);
}

void SurveillanceGui::fermerTroncon()
{
    if (!tronconOuvert_) return;
    tronconOuvert_ = false;
    troncon.fetch_add(1, std::memory_order_acq_rel);
    plusDeVolontaires_ = std::max(plusDeVolontaires_, commutationsVolontaires() - volontairesDebut_);
}

// The watch's own thread: every 2 ms while the GUI thread is inside an event, adds to that
// stretch the time between two samples that prove it slept throughout.
void SurveillanceGui::echantillonner()
{
    clockid_t horlogeCpu{};
    if (pthread_getcpuclockid(filGui, &horlogeCpu) != 0) return;
    struct Precedent {
        std::uint64_t troncon = 0; // even: none
        Echantillon e;
        std::int64_t apresNs = 0; // when its reading ended
    } precedent;
    std::uint64_t tronconCumule = 0;
    std::int64_t cumulNs = 0;
    while (!fin_.load(std::memory_order_acquire)) {
        const timespec pas{0, 2'000'000};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &pas, nullptr);
        const std::uint64_t avant = troncon.load(std::memory_order_acquire);
        if (avant % 2 == 0) {
            precedent.troncon = 0;
            continue;
        }
        const std::int64_t debutNs = monotoneNs();
        const Echantillon e = lireEtat(fdEtat_, horlogeCpu);
        const std::int64_t finNs = monotoneNs();
        if (troncon.load(std::memory_order_acquire) != avant || e.commutations < 0) {
            precedent.troncon = 0;
            continue;
        }
        // Asleep when the last reading ended and when this one began, having neither run nor
        // switched in between: asleep all that time.
        if (precedent.troncon == avant && precedent.e.dort && e.dort && precedent.e.commutations == e.commutations
            && precedent.e.cpuNs == e.cpuNs) {
            if (tronconCumule != avant) {
                tronconCumule = avant;
                cumulNs = 0;
            }
            cumulNs += debutNs - precedent.apresNs;
            std::int64_t connu = plusLongueAttenteNs.load(std::memory_order_relaxed);
            while (cumulNs > connu && !plusLongueAttenteNs.compare_exchange_weak(connu, cumulNs)) {
            }
        }
        precedent = {avant, e, finNs};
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
        .arg(liste.isEmpty() ? QString() : QStringLiteral(" (") + liste.mid(0, 8).join(QStringLiteral(", ")) + ')');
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
