// The restore half of SauvegardeService: a dump file loaded into the shop database, then the
// catch-up migrations.
#include "services/sauvegarde_service.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "core/utils/installation.h"
#include "services/aides_donnees.h"
#include "services/auth_service.h"
#include "services/credentials_service.h"
#include "services/database_service.h"
#include "services/outil_mysql.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>
#include <QRegularExpression>

#include <cctype>
#include <memory>
#include <optional>

const QString SauvegardeService::prefixeCompteRestauration = QStringLiteral("tarmelon_restau_");
const QString SauvegardeService::verrouRestauration = QStringLiteral("tarmelon_restauration");

namespace {

constexpr int codeRestauration = 1205;
constexpr int versionMax = 33;
constexpr qint64 tailleFin = 4096; // the tail read to find the dump's last line
constexpr qint64 tailleDebut = 4096; // the head read to find the dump's header

const QString messageNonAutorise = QStringLiteral("Restauration non autorisée pour cet utilisateur.");
const QString messageSansRoot =
    QStringLiteral("Identifiants root introuvables — la restauration n'est possible que sur le poste Serveur.");
const QString messageIncomplet = QStringLiteral("Fichier de sauvegarde incomplet : restauration non lancée.");
const QString messageAnnule = QStringLiteral("Restauration annulée : les données d'avant ont été remises.");
const QString messageAnnuleAvant = QStringLiteral("Restauration annulée : les données n'ont pas été modifiées.");
const QString messageRestaurationAilleurs =
    QStringLiteral("Une restauration est déjà en cours sur le serveur : restauration non lancée.");

QString messageCopieEchouee(const QString& raison)
{
    return QStringLiteral("La copie de sécurité des données actuelles a échoué (%1) : restauration non lancée. "
                          "Sans cette copie, les données actuelles ne pourront pas être remises si la restauration "
                          "échoue.")
        .arg(raison);
}

// The load stopped (cancelled when `raison` is empty) and the data before could not be put back.
QString messageRemiseEchouee(const QString& raison, const QString& echecRemise, const QString& copie)
{
    const QString debut = raison.isEmpty() ? QStringLiteral("Restauration annulée")
                                           : QStringLiteral("Restauration échouée (%1)").arg(raison);
    return debut
           + QStringLiteral(", et la remise des données d'avant a échoué aussi (%1) : la base est incomplète. "
                            "Ne l'utilisez pas ; les données d'avant sont dans le fichier %2.")
                 .arg(echecRemise, copie);
}

// The load stopped and no safety copy had been made (the user went on without it).
QString messageSansCopie(const QString& raison)
{
    const QString debut = raison.isEmpty() ? QStringLiteral("Restauration annulée")
                                           : QStringLiteral("Restauration échouée (%1)").arg(raison);
    return debut + QStringLiteral(" ; sans copie de sécurité, les données d'avant n'ont pas pu être remises : "
                                  "la base est incomplète.");
}

QString messageSchema(int version)
{
    return QStringLiteral("Restauration réussie, mais la mise à niveau du schéma a échoué (migration v%1) — "
                          "contactez le support avant d'utiliser l'application.")
        .arg(version);
}

// The dump tool ends every complete file with "-- Dump completed on …"; a file cut short (a
// copy stopped halfway, a full disk) would load without error up to its last whole statement.
// Only the tail is read.
bool dumpComplet(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        throw Erreur(QStringLiteral("Fichier illisible : ") + chemin + QStringLiteral(" (") + fichier.errorString()
                     + QLatin1Char(')'));
    const qint64 debut = qMax<qint64>(0, fichier.size() - tailleFin);
    if (!fichier.seek(debut))
        throw Erreur(QStringLiteral("Fichier illisible : ") + chemin + QStringLiteral(" (") + fichier.errorString()
                     + QLatin1Char(')'));
    QByteArray fin = fichier.read(tailleFin);
    while (!fin.isEmpty() && std::isspace(static_cast<unsigned char>(fin.back()))) fin.chop(1);
    const qsizetype saut = fin.lastIndexOf('\n');
    // A last line longer than the tail is not the tool's closing line.
    if (saut < 0 && debut > 0) return false;
    return fin.mid(saut + 1).startsWith("-- Dump completed");
}

// The dump tool names the database it read in its header: "-- Host: 127.0.0.1    Database:
// tarmelon". The name found there, empty when the header names none (a hand-written file, a
// dump of every database); nullopt when the file has no such line at all.
std::optional<QString> baseDuDump(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        throw Erreur(QStringLiteral("Fichier illisible : ") + chemin + QStringLiteral(" (") + fichier.errorString()
                     + QLatin1Char(')'));
    static const QRegularExpression entete(QStringLiteral("^-- Host: .*\\bDatabase:(.*)$"));
    for (const QByteArray& ligne : fichier.read(tailleDebut).split('\n')) {
        const QRegularExpressionMatch m = entete.match(QString::fromUtf8(ligne).trimmed());
        if (m.hasMatch()) return m.captured(1).trimmed();
    }
    return std::nullopt;
}

// Refuses a file that is not a dump of the shop's own database: its tables would replace
// the shop's. The message names what the header holds (at most a database name's length).
std::optional<QString> refusBase(const QString& chemin, const QString& attendue)
{
    const std::optional<QString> base = baseDuDump(chemin);
    if (base && *base == attendue) return std::nullopt;
    if (!base || base->isEmpty())
        return QStringLiteral("Fichier refusé : son en-tête ne nomme aucune base de données (attendu : « %1 »). "
                              "Restauration non lancée.")
            .arg(attendue);
    return QStringLiteral("Fichier refusé : c'est une sauvegarde de la base « %1 », pas de celle de la boutique "
                          "(« %2 »). Restauration non lancée.")
        .arg(base->left(64), attendue);
}

// Letters and digits only, so that the name and password go into the account statements as
// they are.
QString aleatoire(int longueur)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString texte;
    texte.reserve(longueur);
    for (int i = 0; i < longueur; ++i)
        texte += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return texte;
}

QString litteral(QString texte)
{
    texte.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    texte.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + texte + QLatin1Char('\'');
}

QString identifiant(QString nom)
{
    nom.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + nom + QLatin1Char('`');
}

} // namespace

// The file runs as an account of its own that reaches the target database alone: what the
// file holds cannot create accounts, write files on the server or touch another database.
// Root makes it before the load and drops it after, whatever happened.
class SauvegardeService::CompteRestauration {
public:
    CompteRestauration(const SauvegardeService& service, const QString& motDePasseRoot)
        : service_(service), motDePasseRoot_(motDePasseRoot)
    {
        auto connexion = service_._connexionRoot(motDePasseRoot_);
        _supprimerRestes(*connexion);
        nom_ = SauvegardeService::prefixeCompteRestauration + aleatoire(12);
        motDePasse_ = aleatoire(32);
        const QString compte = litteral(nom_) + QStringLiteral("@'127.0.0.1'");
        try {
            connexion->execute(QStringLiteral("CREATE USER ") + compte + QStringLiteral(" IDENTIFIED BY ")
                               + litteral(motDePasse_) + QStringLiteral(" REQUIRE SSL"));
            connexion->execute(QStringLiteral("GRANT ALL PRIVILEGES ON ") + identifiant(service_.cible_.base)
                               + QStringLiteral(".* TO ") + compte);
            // The server is read-only during the restore: this account alone, with root,
            // still writes.
            connexion->execute(QStringLiteral("GRANT READ_ONLY ADMIN ON *.* TO ") + compte);
        } catch (...) {
            _supprimer(); // a constructor that throws runs no destructor
            throw;
        }
    }

    ~CompteRestauration() { _supprimer(); }

    const QString& nom() const { return nom_; }
    const QString& motDePasse() const { return motDePasse_; }

    CompteRestauration(const CompteRestauration&) = delete;
    CompteRestauration& operator=(const CompteRestauration&) = delete;

private:
    void _supprimer() const
    {
        try {
            auto connexion = service_._connexionRoot(motDePasseRoot_);
            connexion->execute(QStringLiteral("DROP USER IF EXISTS ") + litteral(nom_) + QStringLiteral("@'127.0.0.1'"));
        } catch (const std::exception& e) {
            // The next restore drops it.
            service_._log(QStringLiteral("EXCEPTION restauration: compte temporaire non supprimé : ") + messageErreur(e));
        }
    }

    // The accounts a restore stopped by a crash left behind.
    static void _supprimerRestes(ConnexionSql& connexion)
    {
        static const QRegularExpression nomValide(QStringLiteral("^%1[A-Za-z0-9]+$")
                                                      .arg(QRegularExpression::escape(prefixeCompteRestauration)));
        QString motif = prefixeCompteRestauration;
        motif.replace(QLatin1Char('_'), QStringLiteral("\\_"));
        const ResultatSql restes = connexion.execute(
            QStringLiteral("SELECT User, Host FROM mysql.user WHERE User LIKE :motif"),
            {{QStringLiteral("motif"), motif + QLatin1Char('%')}});
        for (const LigneSql& ligne : restes.rows) {
            const QString nom = ligne.texte(QStringLiteral("User"));
            if (!nomValide.match(nom).hasMatch()) continue;
            connexion.execute(QStringLiteral("DROP USER IF EXISTS ") + litteral(nom) + QLatin1Char('@')
                              + litteral(ligne.texte(QStringLiteral("Host"))));
        }
    }

    const SauvegardeService& service_;
    QString motDePasseRoot_;
    QString nom_;
    QString motDePasse_;
};

// The server kept for one restore from the safety copy to the last migration: the named lock
// `verrouRestauration` (one restore at a time, released by the server with the connection when
// the process dies) and `read_only`, which refuses every write of the other accounts, a
// running transaction's COMMIT included, so that no station's write is half kept. Both are
// given back on every path; a crash leaves `read_only` set, and the next start of the program
// on this PC lifts it (`leverLectureSeuleOrpheline`).
class SauvegardeService::GardeRestauration {
public:
    GardeRestauration(const SauvegardeService& service, const QString& motDePasseRoot)
        : service_(service), motDePasseRoot_(motDePasseRoot), connexion_(service._connexionRoot(motDePasseRoot))
    {
        const QString pris = connexion_
                                 ->execute(QStringLiteral("SELECT GET_LOCK(:nom, 0) AS pris"),
                                           {{QStringLiteral("nom"), SauvegardeService::verrouRestauration}})
                                 .rows.value(0)
                                 .texte(QStringLiteral("pris"));
        if (pris != QStringLiteral("1")) throw Erreur(messageRestaurationAilleurs);
        try {
            // Setting it waits for the commits under way, a few seconds at most.
            connexion_->execute(QStringLiteral("SET SESSION lock_wait_timeout = 5"));
            connexion_->execute(QStringLiteral("SET GLOBAL read_only = ON"));
        } catch (const std::exception& e) {
            _rendre();
            throw Erreur(QStringLiteral("Impossible de suspendre les écritures des postes (%1) : restauration non lancée.")
                             .arg(messageErreur(e)));
        }
    }

    ~GardeRestauration() { _rendre(); }

    GardeRestauration(const GardeRestauration&) = delete;
    GardeRestauration& operator=(const GardeRestauration&) = delete;

private:
    void _rendre() noexcept
    {
        try {
            try {
                connexion_->execute(QStringLiteral("SET GLOBAL read_only = OFF"));
                connexion_->execute(QStringLiteral("DO RELEASE_LOCK(:nom)"),
                                    {{QStringLiteral("nom"), SauvegardeService::verrouRestauration}});
            } catch (const std::exception&) {
                // The connection may have died under the restore (its lock with it): another one.
                service_._connexionRoot(motDePasseRoot_)->execute(QStringLiteral("SET GLOBAL read_only = OFF"));
            }
        } catch (const std::exception& e) {
            service_._log(QStringLiteral("EXCEPTION restauration: serveur laissé en lecture seule : ") + messageErreur(e));
        }
        connexion_.reset();
    }

    const SauvegardeService& service_;
    QString motDePasseRoot_;
    std::unique_ptr<ConnexionMariaDb> connexion_;
};

std::unique_ptr<ConnexionMariaDb> SauvegardeService::_connexionRoot(const QString& motDePasseRoot,
                                                                   const QString& base) const
{
    ParametresConnexion p = DatabaseService::parametresRootLocal(motDePasseRoot, _port());
    p.base = base;
    return ConnexionMariaDb::ouvrir(p);
}

bool SauvegardeService::copieSecuriteEchouee() const
{
    QMutexLocker verrou(&verrou_);
    return copieSecuriteEchouee_;
}

QStringList SauvegardeService::_tables(ConnexionMariaDb& root) const
{
    QStringList noms;
    for (const LigneSql& ligne :
         root.execute(QStringLiteral("SELECT table_name AS t FROM information_schema.tables WHERE table_schema = :b"),
                      {{QStringLiteral("b"), cible_.base}})
             .rows)
        noms << ligne.texte(QStringLiteral("t"));
    return noms;
}

namespace {

// The sessions of the restore's account that the server still runs: a client killed on this
// side leaves its last statement running there until it ends.
void arreterSessions(ConnexionSql& root, const QString& compte)
{
    const QString requete = QStringLiteral("SELECT id FROM information_schema.processlist WHERE user = :u");
    ParametresSql parametres;
    parametres.insert(QStringLiteral("u"), compte);
    for (const LigneSql& ligne : root.execute(requete, parametres).rows) {
        bool nombre = false;
        const qulonglong id = ligne.texte(QStringLiteral("id")).toULongLong(&nombre);
        if (!nombre) continue;
        try {
            root.execute(QStringLiteral("KILL CONNECTION %1").arg(id));
        } catch (const ErreurBd&) {
            // Ended meanwhile.
        }
    }
    // A killed session ends at its next check; the put-back waits for its locks anyway.
    for (int i = 0; i < 100 && !root.execute(requete, parametres).rows.isEmpty(); ++i) QThread::msleep(100);
}

} // namespace

std::optional<QString> SauvegardeService::_remettreCopie(const CompteRestauration& compte, const QString& motDePasseRoot,
                                                         const QStringList& tablesAvant)
{
    const std::atomic<bool> jamais{false}; // a put-back is never stopped halfway
    try {
        const ResultatOutil resultat =
            OutilMysql::executer(OutilMysql::programme(QStringLiteral("mariadb")), compte.motDePasse(),
                                 OutilMysql::argumentsConnexion(compte.nom(), _port())
                                     << OutilMysql::argumentDelaiClient << QStringLiteral("--binary-mode=1")
                                     << QStringLiteral("--local-infile=0") << cible_.base,
                                 cheminCopieSecurite(), jamais);
        if (resultat.code != 0) return resultat.raison(QStringLiteral("mariadb"));
        // The tables that the stopped file had added go: the copy replaced every other one.
        auto root = _connexionRoot(motDePasseRoot, cible_.base);
        root->execute(QStringLiteral("SET SESSION foreign_key_checks = 0"));
        for (const QString& table : _tables(*root))
            if (!tablesAvant.contains(table)) {
                root->execute(QStringLiteral("DROP VIEW IF EXISTS ") + identifiant(table));
                root->execute(QStringLiteral("DROP TABLE IF EXISTS ") + identifiant(table));
            }
    } catch (const std::exception& e) {
        return messageErreur(e);
    }
    return std::nullopt;
}

bool SauvegardeService::restaurer(const SessionAuth& acteur, const QString& chemin, OptionsRestauration options)
{
    if (!AidesDonnees::autorise(acteur, codeRestauration)) {
        _definirErreur(messageNonAutorise);
        Q_EMIT changed();
        return false;
    }
    if (!_prendre(Occupation::restauration)) return false;
    {
        QMutexLocker verrou(&verrou_);
        copieSecuriteEchouee_ = false;
    }
    const auto finir = [this](const std::optional<QString>& erreur) {
        _liberer(Occupation::restauration, erreur);
        Q_EMIT changed();
        return !erreur.has_value();
    };

    const std::optional<QString> motDePasseRoot = coffre_.rootPwd();
    if (!motDePasseRoot || motDePasseRoot->isEmpty()) return finir(messageSansRoot);
    Q_EMIT changed();

    // The busy flag goes back only once the server's lock and read-only state are given back
    // (the guards' scope): a restore asked just after never finds them still held.
    const auto restaurerSousGarde = [&]() -> std::optional<QString> {
        try {
            if (!dumpComplet(chemin)) return messageIncomplet;
            if (const std::optional<QString> refus = refusBase(chemin, cible_.base)) return *refus;
            // The right again, on the acting account's row as the database holds it just before
            // the load: an account switched off, deleted or stripped of it since its login loads
            // nothing.
            if (!AidesDonnees::autoriseEnBase(*_connexionRoot(*motDePasseRoot, cible_.base), acteur, codeRestauration))
                return messageNonAutorise;

            const GardeRestauration garde(*this, *motDePasseRoot);
            const CompteRestauration compte(*this, *motDePasseRoot);

            // The data about to be replaced, taken once the other stations can no longer write.
            const std::optional<QString> echecCopie = _ecrireCopieSecurite(*motDePasseRoot);
            if (annulationDemandee_) {
                _log(QStringLiteral("Restauration annulée par l'utilisateur avant le chargement"));
                return messageAnnuleAvant;
            }
            if (echecCopie) {
                _log(QStringLiteral("ERREUR copie de sécurité: ") + *echecCopie);
                if (!options.sansCopieSecurite) {
                    {
                        QMutexLocker verrou(&verrou_);
                        copieSecuriteEchouee_ = true;
                    }
                    return messageCopieEchouee(*echecCopie);
                }
                _log(QStringLiteral("Restauration sans copie de sécurité, confirmée par l'utilisateur"));
            } else {
                _log(QStringLiteral("Copie de sécurité des données actuelles : ") + cheminCopieSecurite());
            }
            const QStringList tablesAvant = _tables(*_connexionRoot(*motDePasseRoot));

            // No --force: the load stops at the first failing statement, and its exit code tells
            // it. No file of this PC reaches the load: the client refuses LOAD DATA LOCAL, and
            // binary mode leaves it no command of its own (source, system) but DELIMITER.
            const ResultatOutil resultat =
                OutilMysql::executer(OutilMysql::programme(QStringLiteral("mariadb")), compte.motDePasse(),
                                     OutilMysql::argumentsConnexion(compte.nom(), _port())
                                         << OutilMysql::argumentDelaiClient << QStringLiteral("--binary-mode=1")
                                         << QStringLiteral("--local-infile=0") << cible_.base,
                                     chemin, annulationDemandee_);
            const bool annule = resultat.annule || annulationDemandee_;

            if (!annule && resultat.code == 0) {
                _log(QStringLiteral("Restauration réussie depuis ") + chemin);
                if (const std::optional<qint64> version = _rattraperMigrations(*motDePasseRoot))
                    return messageSchema(int(*version)); // the safety copy stays
                if (QFile::exists(cheminCopieSecurite()) && !QFile::remove(cheminCopieSecurite()))
                    _log(QStringLiteral("ERREUR copie de sécurité non supprimée : ") + cheminCopieSecurite());
                return std::nullopt;
            }

            // The load stopped partway: the data before go back.
            const QString raison = annule ? QString() : resultat.raison(QStringLiteral("mariadb"));
            _log(annule ? QStringLiteral("Restauration annulée par l'utilisateur") : QStringLiteral("ERREUR restauration: ") + raison);
            try {
                arreterSessions(*_connexionRoot(*motDePasseRoot), compte.nom());
            } catch (const std::exception& e) {
                // The put-back then waits for the session's last statement.
                _log(QStringLiteral("EXCEPTION restauration: session du chargement non arrêtée : ") + messageErreur(e));
            }
            if (echecCopie) return messageSansCopie(raison);
            if (const std::optional<QString> echecRemise = _remettreCopie(compte, *motDePasseRoot, tablesAvant)) {
                _log(QStringLiteral("ERREUR remise des données d'avant: ") + *echecRemise);
                return messageRemiseEchouee(raison, *echecRemise, cheminCopieSecurite());
            }
            _log(QStringLiteral("Données d'avant remises depuis ") + cheminCopieSecurite());
            // The copy leaves the triggers out, as every dump: the baseline puts them back. The
            // later files are not run: the data were at their own version.
            if (const std::optional<qint64> version = _rattraperMigrations(*motDePasseRoot, true))
                return messageRemiseEchouee(raison, QStringLiteral("migration v%1").arg(*version), cheminCopieSecurite());
            if (annule) return messageAnnule;
            return QStringLiteral("Restauration échouée (%1) : les données d'avant ont été remises.").arg(raison);
        } catch (...) {
            // Nothing was loaded: every step that can throw comes before the load or catches
            // its own.
            const QString texte = messageErreur(std::current_exception());
            _log(QStringLiteral("EXCEPTION restauration: ") + texte);
            return annulationDemandee_ ? messageAnnuleAvant : texte;
        }
    };
    return finir(restaurerSousGarde());
}

void SauvegardeService::leverLectureSeuleOrpheline()
{
    if (!estDisponibleLocalement()) return;
    try {
        const std::optional<QString> motDePasseRoot = coffre_.rootPwd();
        if (!motDePasseRoot || motDePasseRoot->isEmpty()) return;
        auto root = _connexionRoot(*motDePasseRoot);
        const LigneSql etat = root->execute(QStringLiteral("SELECT @@GLOBAL.read_only AS lecture, IS_FREE_LOCK(:nom) AS libre"),
                                            {{QStringLiteral("nom"), verrouRestauration}})
                                  .rows.value(0);
        if (etat.texte(QStringLiteral("lecture")) != QStringLiteral("1")) return;
        if (etat.texte(QStringLiteral("libre")) != QStringLiteral("1")) return; // a restore runs
        root->execute(QStringLiteral("SET GLOBAL read_only = OFF"));
        _log(QStringLiteral("Serveur remis en écriture : une restauration interrompue l'avait laissé en lecture seule."));
    } catch (const std::exception& e) {
        _log(QStringLiteral("EXCEPTION lecture seule: ") + messageErreur(e));
    }
}

std::optional<qint64> SauvegardeService::_rattraperMigrations(const QString& motDePasseRoot, bool socleSeul)
{
    // A cancel stops the load, never a migration halfway.
    const std::atomic<bool> jamais{false};
    const QString client = OutilMysql::programme(QStringLiteral("mariadb"));
    const QStringList connexion = OutilMysql::argumentsConnexion(QStringLiteral("root"), _port())
                                  << OutilMysql::argumentDelaiClient;

    // Data put back are at their own version already: none of the later files runs.
    qint64 version = socleSeul ? versionMax : 1;
    if (!socleSeul) {
        try {
            const ResultatOutil lu = OutilMysql::executer(
                client, motDePasseRoot,
                QStringList(connexion) << QStringLiteral("-N") << cible_.base << QStringLiteral("-e")
                                       << QStringLiteral("SELECT version FROM db_version LIMIT 1"),
                {}, jamais);
            bool nombre = false;
            const qint64 valeur = QString::fromUtf8(lu.sortie).trimmed().toLongLong(&nombre);
            if (nombre) version = valeur;
        } catch (const std::exception&) {
            // V stays 1: every migration file above the baseline runs, and each one only adds
            // what is missing.
        }
    }

    // The baseline first, whatever the restored version: it only adds what is missing, and puts
    // back the triggers of the schema, which a dump does not carry (see _ecrireDump).
    QList<qint64> versions{1};
    for (qint64 n = qMax<qint64>(version + 1, 2); n <= versionMax; ++n) versions << n;
    const QStringList argumentsMigration = QStringList(connexion) << QStringLiteral("--binary-mode=1") << cible_.base;
    for (const qint64 n : versions) {
        const QString fichier =
            Installation::dossierMigrations() + QStringLiteral("/migration_v%1.sql").arg(n);
        if (!QFileInfo::exists(fichier)) continue;
        const QString numero = QString::number(n);
        try {
            _log(QStringLiteral("Rattrapage migration v") + numero + QStringLiteral(" après restauration..."));
            const ResultatOutil resultat = OutilMysql::executer(client, motDePasseRoot, argumentsMigration, fichier, jamais);
            if (resultat.code != 0) {
                _log(QStringLiteral("ERREUR rattrapage migration v") + numero + QStringLiteral(": ")
                     + resultat.raison(QStringLiteral("mariadb")));
                return n;
            }
            _log(QStringLiteral("Migration v") + numero + QStringLiteral(" rattrapée."));
        } catch (const std::exception& e) {
            _log(QStringLiteral("EXCEPTION rattrapage migration v") + numero + QStringLiteral(": ") + messageErreur(e));
            return n;
        }
    }
    return std::nullopt;
}
