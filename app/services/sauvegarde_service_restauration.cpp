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
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cctype>
#include <memory>
#include <optional>

const QString SauvegardeService::prefixeCompteRestauration = QStringLiteral("tarmelon_restau_");

namespace {

constexpr int codeRestauration = 1205;
constexpr int versionMax = 33;
constexpr qint64 tailleFin = 4096; // the tail read to find the dump's last line
constexpr qint64 tailleDebut = 4096; // the head read to find the dump's header

const QString messageNonAutorise = QStringLiteral("Restauration non autorisée pour cet utilisateur.");
const QString messageSansRoot =
    QStringLiteral("Identifiants root introuvables — la restauration n'est possible que sur le poste Serveur.");
const QString messageIncomplet = QStringLiteral("Fichier de sauvegarde incomplet : restauration non lancée.");
const QString messageAnnule = QStringLiteral("Restauration annulée.");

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

std::unique_ptr<ConnexionMariaDb> SauvegardeService::_connexionRoot(const QString& motDePasseRoot,
                                                                   const QString& base) const
{
    ParametresConnexion p = DatabaseService::parametresRootLocal(motDePasseRoot, _port());
    p.base = base;
    return ConnexionMariaDb::ouvrir(p);
}

bool SauvegardeService::restaurer(const SessionAuth& acteur, const QString& chemin)
{
    if (!AidesDonnees::autorise(acteur, codeRestauration)) {
        _definirErreur(messageNonAutorise);
        Q_EMIT changed();
        return false;
    }
    if (!_prendre(Occupation::restauration)) return false;

    const std::optional<QString> motDePasseRoot = coffre_.rootPwd();
    if (!motDePasseRoot || motDePasseRoot->isEmpty()) {
        _liberer(Occupation::restauration, messageSansRoot);
        Q_EMIT changed();
        return false;
    }
    Q_EMIT changed();

    try {
        if (!dumpComplet(chemin)) {
            _liberer(Occupation::restauration, messageIncomplet);
            Q_EMIT changed();
            return false;
        }
        if (const std::optional<QString> refus = refusBase(chemin, cible_.base)) {
            _liberer(Occupation::restauration, *refus);
            Q_EMIT changed();
            return false;
        }
        // The right again, on the acting account's row as the database holds it just before
        // the load: an account switched off, deleted or stripped of it since its login loads
        // nothing.
        if (!AidesDonnees::autoriseEnBase(*_connexionRoot(*motDePasseRoot, cible_.base), acteur, codeRestauration)) {
            _liberer(Occupation::restauration, messageNonAutorise);
            Q_EMIT changed();
            return false;
        }
        ResultatOutil resultat;
        {
            CompteRestauration compte(*this, *motDePasseRoot);
            // No --force: the load stops at the first failing statement (what ran stays), and
            // its exit code tells it. No file of this PC reaches the load: the client refuses
            // LOAD DATA LOCAL, and binary mode leaves it no command of its own (source, system)
            // but DELIMITER.
            resultat = OutilMysql::executer(OutilMysql::programme(QStringLiteral("mariadb")), compte.motDePasse(),
                                            OutilMysql::argumentsConnexion(compte.nom(), _port())
                                                << OutilMysql::argumentDelaiClient << QStringLiteral("--binary-mode=1")
                                                << QStringLiteral("--local-infile=0") << cible_.base,
                                            chemin, annulationDemandee_);
        }
        const bool annule = resultat.annule || annulationDemandee_;
        if (annule) {
            _liberer(Occupation::restauration, messageAnnule);
            _log(QStringLiteral("Restauration annulée par l'utilisateur"));
            Q_EMIT changed();
            return false;
        }
        if (resultat.code != 0) {
            _liberer(Occupation::restauration, QStringLiteral("Restauration échouée (code %1)").arg(resultat.code));
            _log(QStringLiteral("ERREUR restauration: ") + resultat.erreurs.trimmed());
            Q_EMIT changed();
            return false;
        }
        _liberer(Occupation::restauration, std::nullopt);
    } catch (...) {
        const bool annule = annulationDemandee_;
        const QString texte = messageErreur(std::current_exception());
        _liberer(Occupation::restauration, annule ? messageAnnule : texte);
        _log(QStringLiteral("EXCEPTION restauration: ") + texte);
        Q_EMIT changed();
        return false;
    }

    _log(QStringLiteral("Restauration réussie depuis ") + chemin);
    const bool rattrape = _rattraperMigrations(*motDePasseRoot);
    Q_EMIT changed();
    return rattrape;
}

bool SauvegardeService::_rattraperMigrations(const QString& motDePasseRoot)
{
    // The restore's flag is released by now: a cancel meant for a later dump must not stop a
    // migration halfway.
    const std::atomic<bool> jamais{false};
    const QString client = OutilMysql::programme(QStringLiteral("mariadb"));
    const QStringList connexion = OutilMysql::argumentsConnexion(QStringLiteral("root"), _port())
                                  << OutilMysql::argumentDelaiClient;

    qint64 version = 1;
    try {
        const ResultatOutil lu =
            OutilMysql::executer(client, motDePasseRoot,
                                 QStringList(connexion) << QStringLiteral("-N") << cible_.base << QStringLiteral("-e")
                                                        << QStringLiteral("SELECT version FROM db_version LIMIT 1"),
                                 {}, jamais);
        bool nombre = false;
        const qint64 valeur = QString::fromUtf8(lu.sortie).trimmed().toLongLong(&nombre);
        if (nombre) version = valeur;
    } catch (const std::exception&) {
        // V stays 1: every migration file above the baseline runs, and each one only adds what
        // is missing.
    }

    // The baseline first, whatever the restored version: it only adds what is missing, and puts
    // back the triggers of the schema, which a dump does not carry (see _dump).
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
                _log(QStringLiteral("ERREUR rattrapage migration v") + numero + QStringLiteral(": ") + resultat.erreurs.trimmed());
                _definirErreur(messageSchema(int(n)));
                return false;
            }
            _log(QStringLiteral("Migration v") + numero + QStringLiteral(" rattrapée."));
        } catch (const std::exception& e) {
            _log(QStringLiteral("EXCEPTION rattrapage migration v") + numero + QStringLiteral(": ") + messageErreur(e));
            _definirErreur(messageSchema(int(n)));
            return false;
        }
    }
    return true;
}
