// The restore half of SauvegardeService: a dump file loaded into a database of its own as a
// throwaway account, checked on the server's catalogue, then swapped in place of the shop's
// tables (sauvegarde_service_bascule.cpp).
#include "services/donnees/sauvegarde_service.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "services/base/aides_donnees.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"
#include "services/base/outil_mysql.h"
#include "services/donnees/sauvegarde_service_interne.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <cctype>
#include <memory>
#include <optional>
#include <variant>

using namespace restauration;

const QString SauvegardeService::prefixeCompteRestauration = QStringLiteral("tarmelon_restau_");
const QString SauvegardeService::baseVerrous = QStringLiteral("tarmelon_verrous");

namespace {

constexpr int codeRestauration = 1205;
constexpr qint64 tailleFin = 4096; // the tail read to find the dump's last line
constexpr qint64 tailleDebut = 4096; // the head read to find the dump's header

const QString messageNonAutorise = QStringLiteral("Restauration non autorisée pour cet utilisateur.");
const QString messageSansRoot =
    QStringLiteral("Identifiants root introuvables — la restauration n'est possible que sur le poste Serveur.");
const QString messageIncomplet = QStringLiteral("Fichier de sauvegarde incomplet : restauration non lancée.");
const QString messageAnnule = QStringLiteral("Restauration annulée : les données n'ont pas été modifiées.");
const QString messageRestaurationAilleurs =
    QStringLiteral("Une restauration est déjà en cours sur le serveur : restauration non lancée.");
const QString messageSansDonneesAvant =
    QStringLiteral("Aucune donnée d'avant une restauration n'est gardée sur le serveur.");

QString messageEchecChargement(const QString& raison)
{
    return QStringLiteral("Restauration échouée : %1. Les données n'ont pas changé.").arg(raison);
}

Erreur fichierIllisible(const QString& chemin, const QFile& fichier)
{
    return Erreur(QStringLiteral("Fichier illisible : %1 (%2)").arg(chemin, fichier.errorString()));
}

// The dump tool's last line, "-- Dump completed on 2026-12-15  9:00:00"; none when the file
// does not end with it. Only the tail is read.
std::optional<QString> derniereLigne(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) throw fichierIllisible(chemin, fichier);
    const qint64 debut = qMax<qint64>(0, fichier.size() - tailleFin);
    if (!fichier.seek(debut)) throw fichierIllisible(chemin, fichier);
    QByteArray fin = fichier.read(tailleFin);
    while (!fin.isEmpty() && std::isspace(static_cast<unsigned char>(fin.back()))) fin.chop(1);
    const qsizetype saut = fin.lastIndexOf('\n');
    // A last line longer than the tail is not the tool's closing line.
    if (saut < 0 && debut > 0) return std::nullopt;
    const QByteArray ligne = fin.mid(saut + 1);
    if (!ligne.startsWith("-- Dump completed")) return std::nullopt;
    return QString::fromUtf8(ligne);
}

// When the dump was made, from its last line; else the file's own date.
QDateTime dateDuDump(const QString& chemin, const QString& derniere)
{
    static const QRegularExpression date(QStringLiteral("([0-9]{4}-[0-9]{2}-[0-9]{2})\\s+([0-9]{1,2}:[0-9]{2}:[0-9]{2})"));
    const QRegularExpressionMatch m = date.match(derniere);
    if (m.hasMatch()) {
        const QDateTime lue = QDateTime::fromString(m.captured(1) + QLatin1Char(' ') + m.captured(2).rightJustified(8, QLatin1Char('0')),
                                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (lue.isValid()) return lue;
    }
    return QFileInfo(chemin).lastModified();
}

// The dump tool names the database it read in its header: "-- Host: 127.0.0.1    Database:
// tarmelon". The name found there, empty when the header names none (a hand-written file, a
// dump of every database); nullopt when the file has no such line at all.
std::optional<QString> baseDuDump(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) throw fichierIllisible(chemin, fichier);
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

// The file's own refusals, before anything runs: a file cut short, a dump of another database;
// else when the dump was made, into `journal`. Its clauses that place a table's files are looked
// for on the bytes the load gets (`_charger`).
std::optional<QString> preparerFichier(const QString& chemin, const QString& base, Journal& journal)
{
    const std::optional<QString> derniere = derniereLigne(chemin);
    if (!derniere) return messageIncomplet;
    if (const std::optional<QString> refus = refusBase(chemin, base)) return refus;
    journal.dateDonnees = dateDuDump(chemin, *derniere);
    return std::nullopt;
}

QString messageClauseDossier(qint64 ligne)
{
    return QStringLiteral("Fichier refusé : il place les fichiers d'une table hors du dossier des données du serveur "
                          "(DATA DIRECTORY ou INDEX DIRECTORY, ligne %1). Restauration arrêtée avant l'échange des "
                          "données. Les données n'ont pas changé.")
        .arg(ligne);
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
    // A killed session ends at its next check; the database is dropped after it.
    for (int i = 0; i < 100 && !root.execute(requete, parametres).rows.isEmpty(); ++i) QThread::msleep(100);
}

// The sentences that refuse a loaded file: it was loaded by then (beside the shop's data, never
// in their place), so the restore stopped before the swap.
const TextesRefus refusFichier{
    QStringLiteral("Fichier refusé : il crée des objets qu'une sauvegarde de la boutique ne contient pas (%1). "
                   "Restauration arrêtée avant l'échange des données. Les données n'ont pas changé."),
    QStringLiteral("Fichier refusé : des tables portent le nom d'une table de la boutique écrit avec d'autres majuscules "
                   "(%1) : la boutique ne les lirait pas. Restauration arrêtée avant l'échange des données. Les données "
                   "n'ont pas changé."),
    QStringLiteral("Fichier refusé : il contient des tables que la boutique n'a pas (%1). Restauration arrêtée avant "
                   "l'échange des données. Les données n'ont pas changé."),
    QStringLiteral("Fichier refusé : des tables n'ont pas le moteur InnoDB des tables de la boutique (%1) : leurs lignes "
                   "ne seraient pas gardées comme celles de la boutique. Restauration arrêtée avant l'échange des "
                   "données. Les données n'ont pas changé."),
    QStringLiteral("Fichier refusé : des tables sont partitionnées, ce que les tables de la boutique ne sont pas (%1). "
                   "Restauration arrêtée avant l'échange des données. Les données n'ont pas changé."),
    QStringLiteral("Fichier refusé : des tables portent des contraintes CHECK que la boutique n'a pas (%1) : elles "
                   "refuseraient des lignes des postes. Restauration arrêtée avant l'échange des données. Les données "
                   "n'ont pas changé."),
    QStringLiteral("Fichier refusé : il manque des tables de la boutique (%1). Restauration arrêtée avant l'échange des "
                   "données. Les données n'ont pas changé."),
    QStringLiteral("Fichier refusé : des tables n'ont plus leur fichier de données (%1) : chaque lecture échouerait. "
                   "Restauration arrêtée avant l'échange des données. Les données n'ont pas changé."),
    QStringLiteral("Fichier refusé : la table db_version contient %1 lignes au lieu d'une seule. Restauration arrêtée "
                   "avant l'échange des données. Les données n'ont pas changé."),
    QStringLiteral("Fichier refusé : la version du schéma enregistrée (« %1 ») n'est pas une version que ce programme "
                   "connaît (1 à %2). Restauration arrêtée avant l'échange des données. Les données n'ont pas changé."),
    QStringLiteral("Fichier refusé : son schéma n'est pas celui de la version %1 de la boutique (%2). Restauration "
                   "arrêtée avant l'échange des données. Les données n'ont pas changé."),
    QStringLiteral("Fichier refusé : des compteurs AUTO_INCREMENT sont au bout de leur type (%1) : chaque ajout y "
                   "serait refusé. Restauration arrêtée avant l'échange des données. Les données n'ont pas changé."),
};

// The sentences that refuse the previous data on the way back: they were only read.
const TextesRefus refusDonneesAvant{
    QStringLiteral("Données d'avant la restauration refusées : elles contiennent des objets qu'une sauvegarde de la "
                   "boutique ne contient pas (%1). Restauration non lancée. Les données n'ont pas changé."),
    QStringLiteral("Données d'avant la restauration refusées : des tables portent le nom d'une table de la boutique écrit "
                   "avec d'autres majuscules (%1) : la boutique ne les lirait pas. Restauration non lancée. Les données "
                   "n'ont pas changé."),
    QStringLiteral("Données d'avant la restauration refusées : elles contiennent des tables que la boutique n'a pas (%1). "
                   "Restauration non lancée. Les données n'ont pas changé."),
    QStringLiteral("Données d'avant la restauration refusées : des tables n'ont pas le moteur InnoDB des tables de la "
                   "boutique (%1) : leurs lignes ne seraient pas gardées comme celles de la boutique. Restauration non "
                   "lancée. Les données n'ont pas changé."),
    QStringLiteral("Données d'avant la restauration refusées : des tables sont partitionnées, ce que les tables de la "
                   "boutique ne sont pas (%1). Restauration non lancée. Les données n'ont pas changé."),
    QStringLiteral("Données d'avant la restauration refusées : des tables portent des contraintes CHECK que la boutique "
                   "n'a pas (%1) : elles refuseraient des lignes des postes. Restauration non lancée. Les données n'ont "
                   "pas changé."),
    QStringLiteral("Données d'avant la restauration refusées : il leur manque des tables de la boutique (%1). "
                   "Restauration non lancée. Les données n'ont pas changé."),
    QStringLiteral("Données d'avant la restauration refusées : des tables n'ont plus leur fichier de données (%1) : "
                   "chaque lecture échouerait. Restauration non lancée. Les données n'ont pas changé."),
    QStringLiteral("Données d'avant la restauration refusées : la table db_version contient %1 lignes au lieu d'une "
                   "seule. Restauration non lancée. Les données n'ont pas changé."),
    QStringLiteral("Données d'avant la restauration refusées : la version du schéma enregistrée (« %1 ») n'est pas une "
                   "version que ce programme connaît (1 à %2). Restauration non lancée. Les données n'ont pas changé."),
    QStringLiteral("Données d'avant la restauration refusées : leur schéma n'est pas celui de la version %1 de la "
                   "boutique (%2). Restauration non lancée. Les données n'ont pas changé."),
    QStringLiteral("Données d'avant la restauration refusées : des compteurs AUTO_INCREMENT sont au bout de leur type "
                   "(%1) : chaque ajout y serait refusé. Restauration non lancée. Les données n'ont pas changé."),
};

// At most six names, then how many more.
QString listeCourte(QStringList noms)
{
    const qsizetype total = noms.size();
    noms = noms.mid(0, 6);
    QString texte = noms.join(QStringLiteral(", "));
    if (total > noms.size()) texte += QStringLiteral(" et %1 autre(s)").arg(total - noms.size());
    return texte;
}

QString nomCite(const QString& table) { return QStringLiteral("« %1 »").arg(table.left(64)); }

// The tables of `base` that a catalogue's query `sql` lists (column t, detail x), each as
// `format` says (%1 the table, %2 the detail); :s in the query is the shop's database.
QStringList tablesRelevees(ConnexionSql& root, const QString& base, const QString& boutique, const QString& sql,
                           const QString& format)
{
    QStringList textes;
    for (const LigneSql& ligne : root.execute(sql, {{QStringLiteral("b"), base}, {QStringLiteral("s"), boutique}}).rows)
        textes << format.arg(nomCite(ligne.texte(QStringLiteral("t"))), ligne.texte(QStringLiteral("x")).left(64));
    return textes;
}

// The one schema version that `db_version` holds, or its refusal: more than one row, a version
// this program does not know; 0 when it has no row (the stations' account, which makes the
// shop's backups, may not read it: the schema then tells the version). Read once every table
// is known to be a plain table.
std::variant<qint64, QString> versionUnique(ConnexionSql& root, const QString& base, const TextesRefus& refus)
{
    const QList<qint64> connues = versionsDuSchema();
    QString lue;
    try {
        const LigneSql ligne =
            root.execute(QStringLiteral("SELECT COUNT(*) AS n, MAX(version) AS v FROM %1.db_version").arg(sqlIdentifiant(base)))
                .rows.value(0);
        const QString n = ligne.texte(QStringLiteral("n"));
        if (n == QStringLiteral("0")) return qint64(0);
        if (n != QStringLiteral("1")) return refus.lignes.arg(n.left(20));
        lue = ligne.texte(QStringLiteral("v"));
    } catch (const ErreurBd&) {
        lue = QStringLiteral("illisible");
    }
    bool nombre = false;
    const qint64 version = lue.toLongLong(&nombre);
    if (nombre && !connues.isEmpty() && version >= 1 && version <= connues.last()) return version;
    return refus.version.arg(lue.left(20), QString::number(connues.isEmpty() ? 1 : connues.last()));
}

// What the loaded copy holds that a dump of the shop does not: anything but base tables, a
// table the schema does not have (or has under another case: `CLIENTS` is not `clients`), a
// table of another engine than InnoDB (a MEMORY table loses its rows at the server's next
// start), partitioned, or bound by a CHECK constraint that the shop's own tables do not have,
// a table of the baseline missing, a schema version this program does not know. The tables
// that later versions added may be missing: the migrations make them empty after the swap.
// The refusal, in the sentence of `refus`, names what it found. Only the catalogue is read, and
// `db_version` once the rest holds.
std::optional<QString> refusCopie(ConnexionSql& root, const QString& base, const QString& boutique,
                                  const TextesRefus& refus, const std::function<QList<SchemaVersion>()>& references)
{
    if (const QStringList objets = objetsEtrangers(root, base); !objets.isEmpty())
        return refus.objets.arg(listeCourte(objets));
    const QStringList tables = tablesDe(root, base);
    const QStringList schema = tablesDuSchema(false);
    QStringList inconnues;
    QStringList casse;
    for (const QString& table : tables) {
        if (schema.contains(table)) continue;
        if (schema.contains(table.toLower())) casse << nomCite(table) + QStringLiteral(" pour ") + nomCite(table.toLower());
        else inconnues << nomCite(table);
    }
    if (!casse.isEmpty()) return refus.casse.arg(listeCourte(casse));
    if (!inconnues.isEmpty()) return refus.inconnues.arg(listeCourte(inconnues));
    const QStringList moteurs = tablesRelevees(
        root, base, boutique,
        QStringLiteral("SELECT table_name AS t, IFNULL(engine, '?') AS x FROM information_schema.tables WHERE "
                       "table_schema = :b AND table_type = 'BASE TABLE' AND IFNULL(engine, '') <> 'InnoDB' ORDER BY 1"),
        QStringLiteral("%1 en %2"));
    if (!moteurs.isEmpty()) return refus.moteurs.arg(listeCourte(moteurs));
    const QStringList partitionnees = tablesRelevees(
        root, base, boutique,
        QStringLiteral("SELECT DISTINCT table_name AS t, '' AS x FROM information_schema.partitions WHERE "
                       "table_schema = :b AND partition_name IS NOT NULL ORDER BY 1"),
        QStringLiteral("%1%2"));
    if (!partitionnees.isEmpty()) return refus.partitions.arg(listeCourte(partitionnees));
    // A constraint of the same table, name and clause as the shop's own passes.
    const QStringList contraintes = tablesRelevees(
        root, base, boutique,
        QStringLiteral("SELECT c.table_name AS t, c.constraint_name AS x FROM information_schema.check_constraints c "
                       "WHERE c.constraint_schema = :b AND NOT EXISTS (SELECT 1 FROM information_schema.check_constraints "
                       "s WHERE s.constraint_schema = :s AND s.table_name = c.table_name AND s.constraint_name = "
                       "c.constraint_name AND s.check_clause = c.check_clause) ORDER BY 1, 2"),
        QStringLiteral("%1 : %2"));
    if (!contraintes.isEmpty()) return refus.contraintes.arg(listeCourte(contraintes));
    QStringList manquantes;
    for (const QString& table : tablesDuSchema(true))
        if (!tables.contains(table)) manquantes << nomCite(table);
    if (!manquantes.isEmpty()) return refus.manquantes.arg(listeCourte(manquantes));
    if (const QStringList sans = tablesSansFichiers(root, base); !sans.isEmpty())
        return refus.sansFichiers.arg(listeCourte(sans));
    // Plain InnoDB tables without triggers from here on: reading one runs nothing of the file.
    qint64 version = versionsDuSchema().value(versionsDuSchema().size() - 1, 1); // a schema without db_version
    if (tables.contains(QStringLiteral("db_version"))) {
        const std::variant<qint64, QString> lue = versionUnique(root, base, refus);
        if (const QString* texte = std::get_if<QString>(&lue)) return *texte;
        version = std::get<qint64>(lue);
    }
    // Every column, key, foreign key and option as the files make them at that version; without
    // a row, as they make them at one version, the latest that matches.
    const Schema lu = lireSchema(root, base);
    const QList<SchemaVersion> schemas = references();
    QStringList ecarts;
    if (version == 0) {
        for (qsizetype i = schemas.size() - 1; i >= 0; --i) {
            const QStringList ici = ecartsSchema(lu, schemas, schemas.at(i).version);
            if (i == schemas.size() - 1) ecarts = ici;
            if (ici.isEmpty()) {
                ecarts.clear();
                break;
            }
        }
        version = schemas.isEmpty() ? 1 : schemas.last().version;
    } else {
        ecarts = ecartsSchema(lu, schemas, version);
    }
    if (!ecarts.isEmpty()) return refus.schema.arg(version).arg(listeCourte(ecarts));
    if (const QStringList compteurs = compteursAuPlafond(root, base); !compteurs.isEmpty())
        return refus.plafond.arg(listeCourte(compteurs));
    return std::nullopt;
}

} // namespace

// The file runs as an account of its own whose rights stop at the loading database and at what
// a dump needs: it can create, fill, alter and drop tables there, and nothing else (no view,
// routine, trigger or event, no account, no file, no other database, no global setting).
// Root makes it before the load and drops it after, whatever happened.
class SauvegardeService::CompteRestauration {
public:
    CompteRestauration(const SauvegardeService& service, ConnexionSql& root) : service_(service), root_(root)
    {
        supprimerComptesRestes(root_, SauvegardeService::prefixeCompteRestauration);
        nom_ = SauvegardeService::prefixeCompteRestauration + aleatoire(12);
        motDePasse_ = aleatoire(32);
        const QString compte = sqlLitteral(nom_) + QStringLiteral("@'127.0.0.1'");
        try {
            root_.execute(QStringLiteral("CREATE USER ") + compte + QStringLiteral(" IDENTIFIED BY ")
                          + sqlLitteral(motDePasse_) + QStringLiteral(" REQUIRE SSL"));
            // In a grant's database name "_" and "%" match any character: escaped, the grant
            // names this one database, not `tarmelonXrestauration` beside it.
            QString base = service_.baseChargement();
            base.replace(QLatin1Char('_'), QStringLiteral("\\_")).replace(QLatin1Char('%'), QStringLiteral("\\%"));
            root_.execute(QStringLiteral("GRANT CREATE, DROP, ALTER, INDEX, INSERT, SELECT, LOCK TABLES, REFERENCES ON ")
                          + sqlIdentifiant(base) + QStringLiteral(".* TO ") + compte);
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
            root_.execute(QStringLiteral("DROP USER IF EXISTS ") + sqlLitteral(nom_) + QStringLiteral("@'127.0.0.1'"));
        } catch (const std::exception& e) {
            // The next restore, or the next start, drops it.
            service_._log(QStringLiteral("EXCEPTION restauration: compte temporaire non supprimé : ") + messageErreur(e));
        }
    }

    const SauvegardeService& service_;
    ConnexionSql& root_;
    QString nom_;
    QString motDePasse_;
};

// The restore's lock (`baseVerrous`), held for one restore from its start to its end on a
// connection of its own (one restore at a time, given back by the server with the connection
// when the process dies).
class SauvegardeService::GardeRestauration {
public:
    GardeRestauration(const SauvegardeService& service, const QString& motDePasseRoot)
        : connexion_(service._connexionRoot(motDePasseRoot))
    {
        id_ = connexion_->execute(QStringLiteral("SELECT CONNECTION_ID() AS id")).rows.value(0).texte(QStringLiteral("id"));
        if (!prendreVerrouRestauration(*connexion_)) throw Erreur(messageRestaurationAilleurs);
    }

    ~GardeRestauration()
    {
        try {
            connexion_->execute(QStringLiteral("ROLLBACK"));
        } catch (const std::exception&) {
            // The connection died: the server gave the lock back with it.
        }
    }

    // Its session, which the swap's wait leaves out: it holds a transaction open.
    const QString& idConnexion() const { return id_; }

    // Whether this guard's session still holds the lock: its connection answers with the
    // transaction that locks the row still open (false once the connection is gone).
    bool tenu() const noexcept
    {
        try {
            return connexion_
                       ->execute(QStringLiteral("SELECT COUNT(*) AS t FROM information_schema.innodb_trx "
                                                "WHERE trx_mysql_thread_id = CONNECTION_ID()"))
                       .rows.value(0)
                       .texte(QStringLiteral("t"))
                   != QStringLiteral("0");
        } catch (const std::exception&) {
            return false;
        }
    }

    GardeRestauration(const GardeRestauration&) = delete;
    GardeRestauration& operator=(const GardeRestauration&) = delete;

private:
    std::unique_ptr<ConnexionMariaDb> connexion_;
    QString id_;
};

bool SauvegardeService::_renouer(Restauration& r)
{
    if (r.renouee) return false;
    r.renouee = true;
    try {
        auto root = _connexionRoot(r.motDePasseRoot);
        // The lost session's table locks and read-only guard went with it; the server keeps
        // read-only (a global), guarded again on the new connection.
        if (r.lecture) r.lecture->garder();
        r.lecture.reset();
        r.tablesVerrouillees = false;
        r.root = std::move(root);
        r.lecture.emplace(*r.root);
        // The restore's lock, if it went with its own connection: the server frees it as it sees
        // the session go.
        for (int essai = 0; !r.garde || !r.garde->tenu(); ++essai) {
            try {
                r.garde = std::make_unique<GardeRestauration>(*this, r.motDePasseRoot);
            } catch (const Erreur&) {
                if (essai >= 20) throw;
                QThread::msleep(250);
            }
        }
        _log(QStringLiteral("Restauration : connexion au serveur refaite"));
        return true;
    } catch (const std::exception& e) {
        _log(QStringLiteral("EXCEPTION restauration: connexion non refaite : ") + messageErreur(e));
        return false;
    }
}

SauvegardeService::Restauration::Restauration(const SessionAuth& qui, QString motDePasse, Journal depart)
    : acteur(qui), motDePasseRoot(std::move(motDePasse)), journal(std::move(depart))
{
}

SauvegardeService::Restauration::~Restauration() = default;

std::unique_ptr<ConnexionMariaDb> SauvegardeService::_connexionRoot(const QString& motDePasseRoot,
                                                                   const QString& base) const
{
    ParametresConnexion p = DatabaseService::parametresRootLocal(motDePasseRoot, _port());
    p.base = base;
    // Dropping a large database, or the swap's wait for another session's locks, outlasts the
    // stations' statement limit.
    p.delaiRequeteSecondes = qMax(120, cible_.attenteVerrous + 60);
    return ConnexionMariaDb::ouvrir(p);
}

QString SauvegardeService::baseChargement() const { return cible_.base + QStringLiteral("_restauration"); }

QString SauvegardeService::baseAvant() const { return cible_.base + QStringLiteral("_avant_restauration"); }

qint64 SauvegardeService::ecrituresPendantRestauration() const
{
    QMutexLocker verrou(&verrou_);
    return ecrituresPendant_;
}

QStringList SauvegardeService::tablesCreeesParRestauration() const
{
    QMutexLocker verrou(&verrou_);
    return tablesCreees_;
}

bool SauvegardeService::restaurer(const SessionAuth& acteur, const QString& chemin)
{
    // The previous data's old copy goes to the side database, the shop's tables become the
    // previous data, the loaded ones take their place.
    const QList<Deplacement> echange{{baseAvant(), baseAvant(), _baseEchange()},
                                     {cible_.base, cible_.base, baseAvant()},
                                     {baseChargement(), baseChargement(), cible_.base}};
    return _executer(acteur, baseChargement(), [&](Restauration& r) -> std::optional<QString> {
        if (auto refus = preparerFichier(chemin, cible_.base, r.journal)) return refus;
        if (auto refus = _preparer(r)) return refus;
        if (auto echec = _charger(r, chemin)) return echec;
        if (auto refus = _verifier(r, refusFichier)) return refus;
        if (auto echec = _basculer(r, echange)) return echec;
        if (auto echec = _finir(r)) return echec;
        _log(QStringLiteral("Restauration réussie depuis ") + chemin);
        return std::nullopt;
    });
}

bool SauvegardeService::revenirAuxDonneesAvant(const SessionAuth& acteur)
{
    // The previous data cannot take the shop's place while the shop's tables still hold the
    // names they go to: the shop's pass through the side database.
    const QList<Deplacement> echange{{cible_.base, cible_.base, _baseEchange()},
                                     {baseAvant(), baseAvant(), cible_.base},
                                     {cible_.base, _baseEchange(), baseAvant()}};
    return _executer(acteur, baseAvant(), [&](Restauration& r) -> std::optional<QString> {
        if (auto refus = _preparer(r)) return refus;
        // Read once the recovery ran: finishing an interrupted restore may have replaced them.
        const std::optional<QDateTime> date = donneesAvant();
        if (!date) return messageSansDonneesAvant;
        r.journal.dateDonnees = *date;
        if (auto refus = _verifier(r, refusDonneesAvant)) return refus;
        if (auto echec = _basculer(r, echange)) return echec;
        if (auto echec = _finir(r)) return echec;
        _log(QStringLiteral("Données d'avant la restauration remises en place"));
        return std::nullopt;
    });
}

bool SauvegardeService::_executer(const SessionAuth& acteur, const QString& source, const EtapesRestauration& etapes)
{
    if (!AidesDonnees::autorise(acteur, codeRestauration)) {
        _definirErreur(messageNonAutorise);
        Q_EMIT changed();
        return false;
    }
    if (!_prendre(Occupation::restauration)) return false;
    {
        QMutexLocker verrou(&verrou_);
        ecrituresPendant_ = 0;
        tablesCreees_.clear();
    }
    const auto finir = [this](const std::optional<QString>& erreur) {
        _liberer(Occupation::restauration, erreur);
        Q_EMIT changed();
        return !erreur.has_value();
    };

    const std::optional<QString> motDePasseRoot = coffre_.rootPwd();
    if (!motDePasseRoot || motDePasseRoot->isEmpty()) return finir(messageSansRoot);
    Q_EMIT changed();

    std::optional<QString> erreur;
    {
        // The state's end gives the server's lock back, before the busy flag: a restore asked
        // just after never finds the lock still held.
        Restauration r{acteur, *motDePasseRoot, Journal{cible_.base, Etape::chargement, source, {}}};
        try {
            erreur = etapes(r);
            // The notice a finish leaves for a stop before its end: the user reads the result,
            // unless it tells of an interrupted restore found on the way.
            if (!erreur && !r.avisTrouve) QFile::remove(cheminAvis());
        } catch (const std::exception& e) {
            const QString brut = messageErreur(std::current_exception());
            _log(QStringLiteral("EXCEPTION restauration: ") + brut);
            // The server gone is said so, never in the connector's words.
            const QString texte = texteEchec(e) != messageErreur(e) ? messageEchecChargement(texteEchec(e)) : brut;
            erreur = _abandonner(r, annulationDemandee_ ? messageAnnule : texte);
        } catch (...) {
            _log(QStringLiteral("EXCEPTION restauration: ") + messageErreur(std::current_exception()));
            erreur = _abandonner(r, annulationDemandee_ ? messageAnnule : messageErreur(std::current_exception()));
        }
    }
    return finir(erreur);
}

std::optional<QString> SauvegardeService::_preparer(Restauration& r)
{
    if (tablesDuSchema(true).isEmpty())
        return QStringLiteral("Fichiers du schéma introuvables (%1) : restauration non lancée.")
            .arg(Installation::dossierMigrations());
    r.root = _connexionRoot(r.motDePasseRoot);
    // The right again, on the acting account's row as the database holds it just before the
    // load: an account switched off, deleted or stripped of it since its login loads nothing.
    if (!AidesDonnees::autoriseEnBase(*_connexionRoot(r.motDePasseRoot, cible_.base), r.acteur, codeRestauration))
        return messageNonAutorise;
    r.garde = std::make_unique<GardeRestauration>(*this, r.motDePasseRoot);
    r.sessionVerrou = r.garde->idConnexion();
    // What an earlier restore left is finished or undone first (its journal, read-only, its
    // databases); one it cannot end refuses this one, naming it.
    const Reprise reprise = _reprendre(*r.root, r.motDePasseRoot);
    {
        QMutexLocker verrou(&verrou_);
        baseEntiere_ = reprise.entiere;
    }
    if (reprise.refus) {
        _log(QStringLiteral("Restauration refusée : ") + *reprise.refus);
        return reprise.refus;
    }
    // A swap undone whose data from before lack their triggers: this restore goes on over them,
    // and gives their journal back should it stop before its own swap.
    if (reprise.laisse) {
        r.journalLaisse = lireJournal();
        // The load's account writes under read-only's rule like a station: lifted for the load,
        // set again by the swap, or by the end of a restore stopped before it.
        r.root->execute(QStringLiteral("SET GLOBAL read_only = OFF"));
        _log(QStringLiteral("Restauration lancée sur des données sans leurs déclencheurs : lecture seule levée pour le "
                            "chargement"));
    }
    r.avisTrouve = QFileInfo::exists(cheminAvis());
    repriseFaite_ = !reprise.laisse;
    r.ecrituresAvant = lignesModifiees(*r.root, cible_.base);
    return std::nullopt;
}

std::optional<QString> SauvegardeService::_charger(Restauration& r, const QString& chemin)
{
    r.journalEcrit = true; // written whole or not at all
    ecrireJournal(r.journal);
    const QString options = optionsDeBase(*r.root, cible_.base);
    r.root->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(baseChargement()));
    r.basesCreees << baseChargement();
    if (const std::optional<QString> refus = creerBase(*r.root, baseChargement(), false, options))
        return _abandonner(r, *refus);
    const CompteRestauration compte(*this, *r.root);
    // The schema the check compares with, built meanwhile on a connection of its own (once per
    // process for the same files); a failure here is met again, and said, by the check.
    r.reference = std::async(std::launch::async, [this, motDePasse = r.motDePasseRoot, options] {
        try {
            schemasDesMigrations(*_connexionRoot(motDePasse), {baseSchema(cible_.base), options, motDePasse, _port()});
        } catch (const std::exception& e) {
            _log(QStringLiteral("ERREUR schéma de référence : ") + messageErreur(e));
        }
    });
    if (observateurEtapes_) observateurEtapes_(QStringLiteral("chargement"));
    // No --force: the load stops at the first failing statement, and its exit code tells it. No
    // file of this PC reaches the load: the client refuses LOAD DATA LOCAL, and binary mode
    // leaves it no command of its own (source, system) but DELIMITER. Each piece of the file is
    // read for a clause that places a table's files before the client gets it, in the same
    // pass: the statement that holds one never reaches the client, which is stopped there.
    LecteurClauseDossier clauses;
    std::optional<qint64> ligneClause;
    const ResultatOutil resultat = OutilMysql::executer(
        OutilMysql::programme(QStringLiteral("mariadb")), compte.motDePasse(),
        OutilMysql::argumentsConnexion(compte.nom(), _port()) << OutilMysql::argumentDelaiClient
                                                             << QStringLiteral("--binary-mode=1")
                                                             << QStringLiteral("--local-infile=0") << OutilMysql::argumentFlux
                                                             << baseChargement(),
        chemin, annulationDemandee_, [&](QByteArrayView morceau) {
            ligneClause = morceau.isEmpty() ? clauses.finir() : clauses.lire(morceau);
            return !ligneClause.has_value();
        });
    const bool annule = resultat.annule || annulationDemandee_;
    if (!annule && !ligneClause && resultat.code == 0) return std::nullopt;
    _log(annule       ? QStringLiteral("Restauration annulée par l'utilisateur")
         : ligneClause ? QStringLiteral("Restauration refusée : clause DATA/INDEX DIRECTORY ligne %1").arg(*ligneClause)
                       : QStringLiteral("ERREUR restauration: ") + resultat.raison(QStringLiteral("mariadb")));
    try {
        arreterSessions(*r.root, compte.nom());
    } catch (const std::exception& e) {
        _log(QStringLiteral("EXCEPTION restauration: session du chargement non arrêtée : ") + messageErreur(e));
    }
    return _abandonner(r, annule        ? messageAnnule
                          : ligneClause ? messageClauseDossier(*ligneClause)
                                        : messageEchecChargement(raisonChargement(resultat.erreurs, resultat.code, resultat.signalFin)));
}

std::optional<QString> SauvegardeService::_verifier(Restauration& r, const TextesRefus& refus)
{
    if (observateurEtapes_) observateurEtapes_(QStringLiteral("verification"));
    // Nothing that came in is read, called or run before this look at the catalogue.
    if (r.reference.valid()) r.reference.wait();
    const auto references = [&] {
        return schemasDesMigrations(*r.root, {baseSchema(cible_.base), optionsDeBase(*r.root, cible_.base), r.motDePasseRoot, _port()});
    };
    if (const std::optional<QString> texte = refusCopie(*r.root, r.journal.source, cible_.base, refus, references)) {
        _log(QStringLiteral("Restauration refusée : ") + *texte);
        return _abandonner(r, *texte);
    }
    if (annulationDemandee_) return _abandonner(r, messageAnnule);
    r.chargees = tablesDe(*r.root, r.journal.source);
    return std::nullopt;
}

QString SauvegardeService::_abandonner(Restauration& r, const QString& message)
{
    // The journal first (this restore's own: one an earlier restore left stays for the
    // recovery): a drop that fails leaves a database that the next start drops. Data found
    // without their triggers stay read-only, their journal given back.
    if (r.journalEcrit && !r.journalLaisse) effacerJournal();
    for (const QString& base : std::as_const(r.basesCreees)) {
        try {
            r.root->execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(base));
        } catch (const std::exception& e) {
            // The next restore, or the next start, drops it.
            _log(QStringLiteral("ERREUR restauration abandonnée : base %1 non supprimée (%2) ; nouvel essai au prochain "
                                "démarrage")
                     .arg(base, messageErreur(e)));
        }
    }
    // Data found without their triggers stay read-only, their journal given back.
    if (r.journalEcrit && r.journalLaisse) _rendreJournalLaisse(r);
    return message;
}
