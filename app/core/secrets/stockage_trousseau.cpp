#include "core/secrets/stockage_trousseau.h"

#include "core/utils/erreur.h"
#include "core/utils/installation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
#define TARMELON_TROUSSEAU_DBUS 1
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

#include <qt6keychain/keychain.h>

#include <atomic>
#include <memory>

namespace {

// --- the keyring's thread -----------------------------------------------------------------
// QtKeychain queues its jobs in one process-wide object, created by the first job and tied
// to that job's thread; it is neither locked nor safe across threads, and a job finishing on
// a thread without a running event loop would stall the queue for good. Every job of the
// process is therefore created, started and finished on this one thread.

QMutex verrouFil;
QThread* fil = nullptr;
QObject* contexteFil = nullptr;
bool filArrete = false;
std::atomic<bool> trousseauBloque = false;

void arreterFil() // when the application object goes away
{
    QMutexLocker garde(&verrouFil);
    filArrete = true;
    if (!fil) return;
    fil->quit();
    // A job stuck in the keyring may hold the thread: then it is left to the end of the
    // process rather than destroyed while running.
    if (fil->wait(2000)) {
        delete contexteFil;
        delete fil;
    }
    fil = nullptr;
    contexteFil = nullptr;
}

QObject* contexteTrousseau()
{
    QMutexLocker garde(&verrouFil);
    if (filArrete || !QCoreApplication::instance()) return nullptr;
    if (!fil) {
        fil = new QThread();
        fil->setObjectName(QStringLiteral("trousseau"));
        contexteFil = new QObject();
        contexteFil->moveToThread(fil);
        fil->start();
        qAddPostRoutine(arreterFil);
    }
    return contexteFil;
}

enum class Operation { lire, ecrire, supprimer };

struct Issue {
    QKeychain::Error erreur = QKeychain::NoError;
    QString message;
    QString texte;
};

struct Attente {
    QSemaphore fini;
    Issue issue;
};

Issue executer(Operation operation, const QString& service, const QString& cle, const QString& valeur,
               int delaiMs)
{
    if (trousseauBloque)
        throw Erreur(QStringLiteral("Le trousseau du système ne répond plus"));
    QObject* contexte = contexteTrousseau();
    if (!contexte) throw Erreur(QStringLiteral("Le trousseau du système n'est plus accessible"));

    auto attente = std::make_shared<Attente>();
    QMetaObject::invokeMethod(
        contexte,
        [attente, operation, service, cle, valeur] {
            QKeychain::Job* job = nullptr;
            switch (operation) {
            case Operation::lire: job = new QKeychain::ReadPasswordJob(service); break;
            case Operation::ecrire: {
                auto* ecriture = new QKeychain::WritePasswordJob(service);
                ecriture->setTextData(valeur);
                job = ecriture;
                break;
            }
            case Operation::supprimer: job = new QKeychain::DeletePasswordJob(service); break;
            }
            job->setAutoDelete(true);
            job->setKey(cle);
            QObject::connect(job, &QKeychain::Job::finished, job, [attente, operation](QKeychain::Job* j) {
                attente->issue.erreur = j->error();
                attente->issue.message = j->errorString();
                if (operation == Operation::lire && j->error() == QKeychain::NoError)
                    attente->issue.texte = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
                attente->fini.release();
            });
            job->start();
        },
        Qt::QueuedConnection);

    if (!attente->fini.tryAcquire(1, delaiMs)) {
        trousseauBloque = true;
        throw Erreur(QStringLiteral("Le trousseau du système n'a pas répondu en %1 s").arg(delaiMs / 1000));
    }
    return attente->issue;
}

QString texteErreur(const Issue& issue)
{
    const QString detail = issue.message.isEmpty() ? QStringLiteral("code %1").arg(int(issue.erreur)) : issue.message;
    return QStringLiteral("trousseau du système : %1").arg(detail);
}

} // namespace

StockageTrousseau::StockageTrousseau(QString service, int delaiMs)
    : service_(std::move(service)), delaiMs_(delaiMs)
{
}

QString StockageTrousseau::serviceParDefaut()
{
    return QStringLiteral("tarmelon:") + Installation::racine();
}

QString StockageTrousseau::description() const
{
    return QStringLiteral("trousseau du système (service « %1 »)").arg(service_);
}

std::optional<QString> StockageTrousseau::lire(const QString& cle)
{
    const Issue issue = executer(Operation::lire, service_, cle, {}, delaiMs_);
    if (issue.erreur == QKeychain::EntryNotFound) return std::nullopt;
    if (issue.erreur != QKeychain::NoError) throw Erreur(texteErreur(issue));
    return issue.texte;
}

void StockageTrousseau::ecrire(const QString& cle, const QString& valeur)
{
    const Issue issue = executer(Operation::ecrire, service_, cle, valeur, delaiMs_);
    if (issue.erreur != QKeychain::NoError) throw Erreur(texteErreur(issue));
}

void StockageTrousseau::supprimer(const QString& cle)
{
    const Issue issue = executer(Operation::supprimer, service_, cle, {}, delaiMs_);
    if (issue.erreur != QKeychain::NoError && issue.erreur != QKeychain::EntryNotFound)
        throw Erreur(texteErreur(issue));
}

bool StockageTrousseau::disponible(QString* raison, int delaiMs)
{
    auto refuser = [raison](const QString& texte) {
        if (raison) *raison = texte;
        return false;
    };

#ifdef TARMELON_TROUSSEAU_DBUS
    // Without a session bus there is no keyring; looking for one would only try to start a
    // bus, so the address is checked first.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
            return refuser(QStringLiteral("pas de bus D-Bus de session"));
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return refuser(QStringLiteral("bus D-Bus de session injoignable"));
    QDBusConnectionInterface* annuaire = bus.interface();
    const QStringList activables = annuaire->activatableServiceNames().value();
    bool service = false;
    for (const QString& nom : {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                              QStringLiteral("org.kde.kwalletd5")})
        service = service || annuaire->isServiceRegistered(nom).value() || activables.contains(nom);
    if (!service) return refuser(QStringLiteral("aucun service de trousseau sur le bus de session"));
#endif

    // A read of an entry that nobody writes: "not found" means the keyring works.
    try {
        StockageTrousseau essai(serviceParDefaut(), delaiMs);
        (void)essai.lire(QStringLiteral("tarmelon_sonde"));
        return true;
    } catch (const std::exception& e) {
        return refuser(messageErreur(e));
    }
}
