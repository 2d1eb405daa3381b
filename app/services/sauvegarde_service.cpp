/*
 * Keeps the state that dumps and restores share, and finds the port, the folder and the interval
 * they work with. One mutex guards the two occupation flags, the last error, the last backup's
 * date and the interval. `_prendre` claims the single slot for a dump or a restore, so each claim
 * that succeeds needs one `_liberer` with the same occupation, or later claims are refused.
 * `annuler` merely raises a flag for the running work to notice.
 */
#include "services/sauvegarde_service.h"

#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "services/database_service.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

const QString SauvegardeService::messageOccupe = QStringLiteral("Une sauvegarde ou restauration est déjà en cours.");
const QString SauvegardeService::nomAuto = QStringLiteral("tarmelon_auto.sql");
const QString SauvegardeService::nomAutoPrecedent = QStringLiteral("tarmelon_auto_prev.sql");

SauvegardeService::SauvegardeService(CredentialsService& coffre, QObject* parent)
    : SauvegardeService(coffre, Cible{}, parent)
{
}

SauvegardeService::SauvegardeService(CredentialsService& coffre, Cible cible, QObject* parent)
    : QObject(parent), coffre_(coffre), cible_(std::move(cible))
{
}

SauvegardeService::~SauvegardeService()
{
    // The order matters: no new tick, then the request to stop, then the wait. Waiting before the
    // request would last as long as the whole dump.
    if (minuteur_) minuteur_->stop();
    annulationDemandee_ = true; // a running check's dump ends now
    verification_.waitForFinished();
}

// ---- state ----

bool SauvegardeService::sauvegardeEnCours() const
{
    QMutexLocker verrou(&verrou_);
    return sauvegardeEnCours_;
}

bool SauvegardeService::restaurationEnCours() const
{
    QMutexLocker verrou(&verrou_);
    return restaurationEnCours_;
}

std::optional<QString> SauvegardeService::derniereErreur() const
{
    // The copy is made under the lock, so the caller's value stays whole when another thread sets
    // a new error.
    QMutexLocker verrou(&verrou_);
    return derniereErreur_;
}

std::optional<QDateTime> SauvegardeService::derniereSauvegarde() const
{
    QMutexLocker verrou(&verrou_);
    return derniereSauvegarde_;
}

QString SauvegardeService::intervalle() const
{
    QMutexLocker verrou(&verrou_);
    return intervalle_;
}

bool SauvegardeService::_prendre(Occupation occupation)
{
    {
        // The inner block ends the lock before `changed` is emitted: a slot called directly may
        // read the state through the getters, which take the same mutex.
        QMutexLocker verrou(&verrou_);
        // Both flags are tested whatever the occupation asked for: a dump excludes a restore as
        // well as another dump. Test and claim share one lock, so two threads cannot both succeed.
        if (!sauvegardeEnCours_ && !restaurationEnCours_) {
            (occupation == Occupation::dump ? sauvegardeEnCours_ : restaurationEnCours_) = true;
            // Clears what the previous run left, since an old cancellation would stop the new work
            // at once. A successful claim emits no signal here.
            annulationDemandee_ = false;
            derniereErreur_.reset();
            return true;
        }
        // A refused claim changes only the error; the flags still belong to the running work.
        derniereErreur_ = messageOccupe;
    }
    Q_EMIT changed();
    return false;
}

void SauvegardeService::_liberer(Occupation occupation)
{
    // Frees the slot but leaves the last error in place, so it can still be read after the work
    // ends, until the next successful claim.
    QMutexLocker verrou(&verrou_);
    (occupation == Occupation::dump ? sauvegardeEnCours_ : restaurationEnCours_) = false;
}

void SauvegardeService::_definirErreur(const std::optional<QString>& message)
{
    // An empty optional clears the error.
    QMutexLocker verrou(&verrou_);
    derniereErreur_ = message;
}

void SauvegardeService::annuler()
{
    QMutexLocker verrou(&verrou_);
    // Ignored when nothing runs. The call returns at once and does not wait for the work to stop.
    if (sauvegardeEnCours_ || restaurationEnCours_) annulationDemandee_ = true;
}

// ---- places ----

QString SauvegardeService::dossier() { return Installation::dossierSauvegardes(); }

QString SauvegardeService::_chemin(const QString& nomFichier) const { return dossier() + QLatin1Char('/') + nomFichier; }

unsigned int SauvegardeService::_port() const
{
    // An explicit target comes first, then the local server's port file, then the configured port.
    if (cible_.port) return cible_.port;
    QFile fichier(Installation::chemin(QStringLiteral("mysql/port")));
    if (fichier.open(QIODevice::ReadOnly)) {
        bool ok = false;
        // The trim drops the line end that such a file usually has: "3307\n" gives 3307. Text, 0
        // or 70000 is rejected and the configured port is used instead.
        const unsigned int port = QString::fromUtf8(fichier.readAll()).trimmed().toUInt(&ok);
        if (ok && port > 0 && port < 65536) return port;
    }
    return DatabaseService::portConfigure();
}

bool SauvegardeService::estDisponibleLocalement() const
{
    // A tablet client is ruled out before the disk is looked at, even if a server configuration
    // exists on this machine.
    if (DatabaseService::instance().modeClientTablette()) return false;
    // The server of this PC (scripts/serveur_bd.sh) keeps its configuration there.
    return QFileInfo(Installation::chemin(QStringLiteral("mysql/my.cnf"))).isFile();
}

std::optional<qint64> SauvegardeService::dureeIntervalle(const QString& cle)
{
    static const QHash<QString, qint64> durees{
        {QStringLiteral("5min"), 300},       {QStringLiteral("10min"), 600},    {QStringLiteral("quart_heure"), 900},
        {QStringLiteral("demi_heure"), 1800}, {QStringLiteral("horaire"), 3600}, {QStringLiteral("3h"), 10'800},
        {QStringLiteral("6h"), 21'600},       {QStringLiteral("12h"), 43'200},   {QStringLiteral("hebdomadaire"), 604'800},
    };
    // No value means no schedule at all, which the caller must tell apart from a duration. The
    // durations are in seconds.
    if (cle == QStringLiteral("desactive")) return std::nullopt;
    // An unknown key falls back to one day (86,400 s), so a damaged setting leaves a daily
    // interval rather than none.
    return durees.value(cle, 86'400);
}

void SauvegardeService::_log(const QString& message) const
{
    // The logs folder is not made here: without it the line is lost and the work goes on.
    QFile journal(Installation::dossierJournaux() + QStringLiteral("/backup.log"));
    // Opened in append mode for each message, so earlier lines are kept and the file is closed
    // again on return.
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QString ligne = QLatin1Char('[') + Horloge::maintenant().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          + QStringLiteral("] ") + message + QLatin1Char('\n');
    journal.write(ligne.toUtf8());
}

// ---- dumps, schedule, files: to be written ----

void SauvegardeService::init() {}
bool SauvegardeService::sauvegarderAuto() { return false; }
std::optional<QString> SauvegardeService::sauvegarderMaintenant() { return std::nullopt; }
std::optional<QString> SauvegardeService::_dump(const QString&, bool) { return std::nullopt; }
QFileInfoList SauvegardeService::listeSauvegardes() const { return {}; }
void SauvegardeService::nettoyerVieilles() {}
void SauvegardeService::supprimer(const QString&) {}
void SauvegardeService::supprimerTout() {}
void SauvegardeService::definirIntervalle(const QString&) {}
void SauvegardeService::verifierEtSauvegarderSiNecessaire() {}

GoogleDriveBackupService::GoogleDriveBackupService(SauvegardeService& sauvegarde) : sauvegarde_(sauvegarde) {}
