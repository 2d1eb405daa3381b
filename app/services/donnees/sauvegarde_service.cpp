#include "services/donnees/sauvegarde_service.h"

#include "core/utils/erreur.h"
#include "core/utils/fichiers_prives.h"
#include "core/utils/horloge.h"
#include "core/sql/connexion_mariadb.h"
#include "core/utils/installation.h"
#include "core/utils/pool_attente.h"
#include "core/utils/preferences.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"
#include "services/base/echec_schema.h"
#include "services/base/outil_mysql.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/statvfs.h>
#include <unistd.h>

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
        QMutexLocker verrou(&verrou_);
        if (!sauvegardeEnCours_ && !restaurationEnCours_) {
            (occupation == Occupation::dump ? sauvegardeEnCours_ : restaurationEnCours_) = true;
            annulationDemandee_ = false;
            derniereErreur_.reset();
            return true;
        }
        derniereErreur_ = messageOccupe;
    }
    Q_EMIT changed();
    return false;
}

void SauvegardeService::_liberer(Occupation occupation, const std::optional<QString>& erreur)
{
    QMutexLocker verrou(&verrou_);
    (occupation == Occupation::dump ? sauvegardeEnCours_ : restaurationEnCours_) = false;
    derniereErreur_ = erreur;
}

void SauvegardeService::_definirErreur(const std::optional<QString>& message)
{
    QMutexLocker verrou(&verrou_);
    derniereErreur_ = message;
}

void SauvegardeService::annuler()
{
    QMutexLocker verrou(&verrou_);
    if (sauvegardeEnCours_ || restaurationEnCours_) annulationDemandee_ = true;
}

// ---- places ----

QString SauvegardeService::dossier() { return Installation::dossierSauvegardes(); }

SauvegardeService::ConstatDossier SauvegardeService::constaterDossier(const QString& dossier)
{
    ConstatDossier constat;
    const QFileInfo info(dossier);
    constat.existe = info.isDir();
    if (!constat.existe) return constat;
    struct statvfs systeme {};
    constat.supportLectureSeule =
        ::statvfs(QFile::encodeName(dossier).constData(), &systeme) == 0 && (systeme.f_flag & ST_RDONLY) != 0;
    constat.autreProprietaire = info.ownerId() != ::geteuid();
    constat.ecrivable = ::access(QFile::encodeName(dossier).constData(), W_OK | X_OK) == 0 && !constat.supportLectureSeule;
    return constat;
}

QString SauvegardeService::messageDossierRefuse(const QString& dossier, const ConstatDossier& constat)
{
    if (!constat.existe)
        return QStringLiteral("Le dossier des sauvegardes n'a pas pu être créé : vérifiez que son dossier parent "
                              "accepte l'écriture (%1).")
            .arg(dossier);
    if (constat.supportLectureSeule)
        return QStringLiteral("Le dossier des sauvegardes est en lecture seule : le disque qui le porte est monté "
                              "en lecture seule (%1).")
            .arg(dossier);
    if (!constat.ecrivable)
        return constat.autreProprietaire
                   ? QStringLiteral("Le dossier des sauvegardes est en lecture seule pour ce compte : il appartient à "
                                    "un autre utilisateur (%1).")
                         .arg(dossier)
                   : QStringLiteral("Le dossier des sauvegardes est en lecture seule (%1).").arg(dossier);
    if (constat.autreProprietaire)
        return QStringLiteral("Le dossier des sauvegardes appartient à un autre utilisateur : il ne peut pas être "
                              "réservé à ce compte (%1).")
            .arg(dossier);
    return QStringLiteral("Le dossier des sauvegardes n'accepte pas de nouveau fichier (%1).").arg(dossier);
}

QString SauvegardeService::_chemin(const QString& nomFichier) const { return dossier() + QLatin1Char('/') + nomFichier; }

unsigned int SauvegardeService::_port() const
{
    return cible_.port ? cible_.port : DatabaseService::portServeurLocal();
}

bool SauvegardeService::estDisponibleLocalement() const
{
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
    if (cle == QStringLiteral("desactive")) return std::nullopt;
    return durees.value(cle, 86'400);
}

void SauvegardeService::_log(const QString& message) const
{
    // The logs folder is not made here: without it the line is lost and the work goes on.
    QFile journal(Installation::dossierJournaux() + QStringLiteral("/backup.log"));
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QString ligne = QLatin1Char('[') + Horloge::maintenant().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          + QStringLiteral("] ") + message + QLatin1Char('\n');
    journal.write(ligne.toUtf8());
}

// ---- dumps ----

namespace {

const QString extensionPartielle = QStringLiteral(".partiel");


// The name is taken atomically, replacing a file already there (a second dump in the same
// minute): a reader sees the old file or the new one, never a part.
void remplacer(const QString& source, const QString& cible)
{
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(cible).constData()) != 0)
        throw Erreur(QStringLiteral("Impossible de renommer %1 en %2 : %3")
                         .arg(QFileInfo(source).fileName(), QFileInfo(cible).fileName(),
                              QString::fromLocal8Bit(std::strerror(errno))));
}

// The backups folder, readable by this user alone even when it was made by hand.
void preparerDossier(const QString& dossier)
{
    if (!preparerDossierPrive(dossier))
        throw Erreur(SauvegardeService::messageDossierRefuse(dossier, SauvegardeService::constaterDossier(dossier)));
}

// The file the tool writes into: made empty here, 0600 whatever the umask, so that no part of
// the dump is ever readable by another user; the tool keeps the mode of a file it truncates.
void creerFichierPartiel(const QString& chemin)
{
    QFile::remove(chemin); // left by a stopped process
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::NewOnly, droitsFichierPrive)) {
        qWarning().noquote() << "[Sauvegarde]" << chemin << ":" << fichier.errorString();
        const QString dossier = QFileInfo(chemin).absolutePath();
        throw Erreur(SauvegardeService::messageDossierRefuse(dossier, SauvegardeService::constaterDossier(dossier)));
    }
    fichier.close();
    QFile::setPermissions(chemin, droitsFichierPrive);
}

} // namespace

bool SauvegardeService::sauvegarderAuto()
{
    {
        // No automatic dump over data that the start-up did not find whole: the good one stays.
        QMutexLocker verrou(&verrou_);
        if (!baseEntiere_) {
            derniereErreur_ = QStringLiteral("Sauvegarde automatique suspendue : une restauration interrompue n'a pas pu "
                                             "être terminée.");
            return false;
        }
    }
    // One busy period from the test to the end of the dump: no other dump or restore can
    // come between, and the automatic files change only once the new dump is complete.
    if (!_prendre(Occupation::dump)) return false;
    return _dump(_chemin(nomAuto), true).has_value();
}

std::optional<QString> SauvegardeService::sauvegarderMaintenant()
{
    if (!_prendre(Occupation::dump)) return std::nullopt;
    const QString nom = QStringLiteral("tarmelon_") + Horloge::maintenant().toString(QStringLiteral("yyyy-MM-dd_HHmm"))
                        + QStringLiteral(".sql");
    std::optional<QString> chemin = _dump(_chemin(nom), false);
    if (chemin) nettoyerVieilles();
    return chemin;
}

std::optional<QString> SauvegardeService::_dump(const QString& chemin, bool automatique)
{
    // The caller holds the dump's busy flag; it is given back on every path below.
    std::optional<QString> motDePasse;
    try {
        motDePasse = coffre_.userPwd();
    } catch (const std::exception&) {
        // An unreadable vault is a missing password: the flag is given back below.
    }
    if (!motDePasse || motDePasse->isEmpty()) {
        _liberer(Occupation::dump,
                 QStringLiteral("Identifiants de connexion introuvables — réinstallez ou contactez le support."));
        Q_EMIT changed();
        return std::nullopt;
    }
    Q_EMIT changed();

    const QString partiel = chemin + extensionPartielle;
    bool reussi = false;
    QString erreur;
    try {
        const std::optional<QString> echec =
            _ecrireDump(partiel, ParametresConnexion().utilisateur, *motDePasse, annulationDemandee_);
        if (annulationDemandee_) {
            erreur = QStringLiteral("Sauvegarde annulée.");
            _log(QStringLiteral("Sauvegarde annulée par l'utilisateur"));
        } else if (echec) {
            erreur = QStringLiteral("Échec mysqldump (%1)").arg(*echec);
            _log(QStringLiteral("ERREUR mysqldump: ") + *echec);
        } else {
            if (automatique && QFileInfo::exists(chemin)) {
                // The current automatic file becomes the previous one only now that its
                // successor is complete: a failed dump leaves both as they were.
                const QString precedent = _chemin(nomAutoPrecedent);
                const QString copie = precedent + extensionPartielle;
                QFile::remove(copie);
                // A second name of the same file when the disk allows it, else a copy.
                if (::link(QFile::encodeName(chemin).constData(), QFile::encodeName(copie).constData()) != 0
                    && !QFile::copy(chemin, copie))
                    throw Erreur(QStringLiteral("Copie de %1 impossible").arg(nomAuto));
                try {
                    remplacer(partiel, chemin);
                } catch (...) {
                    QFile::remove(copie);
                    throw;
                }
                try {
                    QFile::setPermissions(copie, droitsFichierPrive);
                    remplacer(copie, precedent);
                } catch (const std::exception& e) {
                    QFile::remove(copie);
                    _log(QStringLiteral("EXCEPTION dump: ") + messageErreur(e));
                }
            } else {
                remplacer(partiel, chemin);
            }
            reussi = true;
            _log(QStringLiteral("Sauvegarde réussie: ") + chemin);
        }
    } catch (...) {
        const QString message = messageErreur(std::current_exception());
        erreur = annulationDemandee_ ? QStringLiteral("Sauvegarde annulée.") : message;
        _log(QStringLiteral("EXCEPTION dump: ") + message);
    }
    if (!reussi) QFile::remove(partiel);

    {
        QMutexLocker verrou(&verrou_);
        sauvegardeEnCours_ = false;
        if (reussi) {
            derniereSauvegarde_ = Horloge::maintenant();
            derniereErreur_.reset();
        } else {
            derniereErreur_ = erreur;
        }
    }
    Q_EMIT changed();
    return reussi ? std::optional<QString>(chemin) : std::nullopt;
}

std::optional<QString> SauvegardeService::_ecrireDump(const QString& partiel, const QString& utilisateur,
                                                     const QString& motDePasse, const std::atomic<bool>& annulation)
{
    preparerDossier(dossier());
    creerFichierPartiel(partiel);

    // Without the triggers: the schema's (migration_v1.sql) are defined by the server's
    // administrator, so the shop's account may not read them (the dump would fail) and a
    // restore's account could not create them in that name. A restore runs the baseline
    // again, which puts them back. Without the view of the schema's state either, for the same
    // reasons (its maker is an account of this server): the restore keeps the shop's own, and
    // its migrations make it anew.
    QStringList arguments = OutilMysql::argumentsConnexion(utilisateur, _port());
    arguments << QStringLiteral("--single-transaction") << QStringLiteral("--routines") << QStringLiteral("--skip-triggers")
              << QStringLiteral("--ignore-table=%1.%2").arg(cible_.base, EchecSchema::vueEtat())
              << QStringLiteral("--default-character-set=utf8mb4") << QStringLiteral("--result-file=") + partiel
              << cible_.base;
    const ResultatOutil resultat = OutilMysql::executer(OutilMysql::programme(QStringLiteral("mariadb-dump")), motDePasse,
                                                        arguments, {}, annulation);
    if (resultat.annule) return QStringLiteral("annulée");
    if (resultat.code != 0) return resultat.raison(QStringLiteral("mariadb-dump"));
    QFile::setPermissions(partiel, droitsFichierPrive);
    return std::nullopt;
}

// ---- files ----

QFileInfoList SauvegardeService::listeSauvegardes() const
{
    QFileInfoList fichiers;
    const QDir repertoire(dossier());
    if (!repertoire.exists()) return fichiers;
    for (const QFileInfo& fichier : repertoire.entryInfoList(QDir::Files, QDir::Time))
        if (fichier.fileName().endsWith(QStringLiteral(".sql"), Qt::CaseInsensitive)) fichiers << fichier;
    return fichiers;
}

void SauvegardeService::nettoyerVieilles()
{
    constexpr int gardees = 10;
    int manuelles = 0;
    for (const QFileInfo& fichier : listeSauvegardes()) {
        if (fichier.fileName().toLower().contains(QStringLiteral("_auto"))) continue;
        if (++manuelles > gardees) QFile::remove(fichier.filePath()); // a file that resists stays
    }
}

void SauvegardeService::supprimer(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.exists()) return;
    if (!fichier.remove())
        throw Erreur(QFileInfo(chemin).fileName() + QStringLiteral(" : ") + fichier.errorString());
}

void SauvegardeService::supprimerTout()
{
    for (const QFileInfo& fichier : listeSauvegardes()) QFile::remove(fichier.filePath());
}

// ---- schedule ----

void SauvegardeService::init()
{
    const QString cle = Preferences::texte(QStringLiteral("tarmelon_intervalle_local"), QStringLiteral("horaire"));
    {
        QMutexLocker verrou(&verrou_);
        intervalle_ = cle;
    }
    Q_EMIT changed();

    if (!minuteur_) {
        minuteur_ = new QTimer(this);
        minuteur_->setInterval(60'000);
        connect(minuteur_, &QTimer::timeout, this, &SauvegardeService::_lancerVerification);
    }
    minuteur_->start();
    // The first check, at once: it finishes or undoes a restore whose process died before
    // anything else (see verifierEtSauvegarderSiNecessaire).
    _lancerVerification();
}

void SauvegardeService::_lancerVerification()
{
    // A check still waiting for its dump goes on; this tick would only be refused as busy.
    if (verification_.isRunning()) return;
    verification_ = QtConcurrent::run(&poolAttente(), [this] { verifierEtSauvegarderSiNecessaire(); });
}

void SauvegardeService::verifierEtSauvegarderSiNecessaire()
{
    if (!estDisponibleLocalement()) return;
    // A restore whose process died is finished or undone, and the server made writable again
    // once the data are whole; tried at each check until it came to its end (a server down
    // at the start is met again when it answers).
    if (!repriseFaite_) reprendreRestaurationInterrompue();
    const std::optional<qint64> duree = dureeIntervalle(intervalle());
    if (!duree) return;
    // Only this process's last successful dump decides, an automatic or a manual one.
    const std::optional<QDateTime> derniere = derniereSauvegarde();
    if (derniere && derniere->secsTo(Horloge::maintenant()) < *duree) return;
    sauvegarderAuto();
}

void SauvegardeService::definirIntervalle(const QString& cle)
{
    if (!Preferences::ecrire(QStringLiteral("tarmelon_intervalle_local"), cle))
        throw Erreur(QStringLiteral("Impossible d'enregistrer l'intervalle de sauvegarde sur ce poste."));
    {
        QMutexLocker verrou(&verrou_);
        intervalle_ = cle;
    }
    Q_EMIT changed();
}
