// The restore's look at a whole schema: what the migration files make at each version, read
// from a scratch database built with them as an installation builds the shop's; what a loaded
// copy holds besides it, lacks or holds otherwise; the tables whose files were taken away and
// the counters that a next insert would overflow.
#include "core/sql/connexion_sql.h"
#include "core/utils/erreur.h"
#include "core/utils/installation.h"
#include "services/base/database_service.h"
#include "services/base/outil_mysql.h"
#include "services/donnees/sauvegarde_service_interne.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace restauration {

namespace {

// Each query lists one kind of element of database :b, as g (its kind), n (its name, the
// table first) and v (its definition, as the server's catalogue gives it). The table's
// counter, its row count and comments are data, not schema: left out. Base tables only: the one
// view of the schema (its state, migration v5) is not in a dump, and a file that holds any
// view is refused before (objetsEtrangers).
const char* const requetesSchema[] = {
    "SELECT 'table' AS g, table_name AS n, CONCAT_WS(' ', engine, table_collation, NULLIF(create_options, '')) AS v "
    "FROM information_schema.tables WHERE table_schema = :b AND table_type = 'BASE TABLE'",

    "SELECT 'colonne' AS g, CONCAT(table_name, '.', column_name) AS n, CONCAT_WS(' ', CONCAT('position ', "
    "ordinal_position), column_type, IF(is_nullable = 'YES', 'NULL', 'NOT NULL'), CONCAT('DEFAULT ', IFNULL(column_default, "
    "'(aucune)')), NULLIF(extra, ''), IF(generation_expression IS NULL, NULL, CONCAT('AS (', generation_expression, ')')), "
    "IF(collation_name IS NULL, NULL, CONCAT('COLLATE ', collation_name))) AS v "
    "FROM information_schema.columns c WHERE table_schema = :b AND EXISTS (SELECT 1 FROM information_schema.tables t "
    "WHERE t.table_schema = c.table_schema AND t.table_name = c.table_name AND t.table_type = 'BASE TABLE')",

    "SELECT 'index' AS g, CONCAT(table_name, '.', index_name) AS n, CONCAT_WS(' ', IF(MAX(non_unique) = 0, 'UNIQUE', "
    "'KEY'), CONCAT('(', GROUP_CONCAT(CONCAT(column_name, IFNULL(CONCAT('(', sub_part, ')'), ''), IF(collation = 'D', "
    "' DESC', '')) ORDER BY seq_in_index SEPARATOR ', '), ')'), MAX(index_type), IF(MAX(ignored) = 'YES', 'IGNORED', "
    "NULL)) AS v FROM information_schema.statistics WHERE table_schema = :b GROUP BY table_name, index_name",

    "SELECT 'clé étrangère' AS g, CONCAT(r.table_name, '.', r.constraint_name) AS n, CONCAT('(', GROUP_CONCAT(k.column_name "
    "ORDER BY k.ordinal_position SEPARATOR ', '), ') REFERENCES ', IF(MAX(k.referenced_table_schema) = MAX(k.table_schema), "
    "'', CONCAT(MAX(k.referenced_table_schema), '.')), r.referenced_table_name, ' (', GROUP_CONCAT(k.referenced_column_name "
    "ORDER BY k.ordinal_position SEPARATOR ', '), ') ON DELETE ', r.delete_rule, ' ON UPDATE ', r.update_rule) AS v "
    "FROM information_schema.referential_constraints r JOIN information_schema.key_column_usage k ON "
    "k.constraint_schema = r.constraint_schema AND k.table_name = r.table_name AND k.constraint_name = r.constraint_name "
    "WHERE r.constraint_schema = :b GROUP BY r.table_name, r.constraint_name, r.referenced_table_name, r.delete_rule, "
    "r.update_rule",

    "SELECT 'contrainte CHECK' AS g, CONCAT(table_name, '.', constraint_name) AS n, CONCAT_WS(' ', level, check_clause) "
    "AS v FROM information_schema.check_constraints WHERE constraint_schema = :b",
};

// The indexes that a migration rebuilds in place and leaves as they were when a station's
// transaction holds the table too long (made at a later start): a base may hold any form they
// had at an earlier version.
const QStringList indexRefaitsPlusTard{QStringLiteral("index « folios.idx_folios_periode »")};

// The references already built by this process, by the files' and the database options'
// fingerprint: the files do not change while it runs, each restore after the first reads them
// here.
QMutex verrouReferences;
QHash<QByteArray, QList<SchemaVersion>> referencesConnues;

QByteArray empreinteFichiers(const QList<qint64>& versions, const QString& options)
{
    QCryptographicHash empreinte(QCryptographicHash::Sha256);
    empreinte.addData(options.toUtf8());
    for (const qint64 n : versions) {
        QFile fichier(Installation::dossierMigrations() + QStringLiteral("/migration_v%1.sql").arg(n));
        if (!fichier.open(QIODevice::ReadOnly)) continue;
        empreinte.addData(QByteArray::number(n) + '\n');
        empreinte.addData(&fichier);
    }
    return empreinte.result();
}

QString cite(const QString& texte, qsizetype longueur) { return QStringLiteral("« %1 »").arg(texte.left(longueur)); }

// The largest value of an integer column's type ("int(11) unsigned"); 0 when not an integer.
quint64 plafondDuType(const QString& type)
{
    const QString nom = type.section(QLatin1Char('('), 0, 0).section(QLatin1Char(' '), 0, 0).toLower();
    const bool nonSigne = type.contains(QStringLiteral("unsigned"), Qt::CaseInsensitive);
    int bits = 0;
    if (nom == QStringLiteral("tinyint")) bits = 8;
    else if (nom == QStringLiteral("smallint")) bits = 16;
    else if (nom == QStringLiteral("mediumint")) bits = 24;
    else if (nom == QStringLiteral("int") || nom == QStringLiteral("integer")) bits = 32;
    else if (nom == QStringLiteral("bigint")) bits = 64;
    if (bits == 0) return 0;
    if (nonSigne) return bits == 64 ? ~quint64(0) : (quint64(1) << bits) - 1;
    return (quint64(1) << (bits - 1)) - 1;
}

} // namespace

QString optionsDeBase(ConnexionSql& root, const QString& base)
{
    const LigneSql jeu = root.execute(QStringLiteral("SELECT default_character_set_name AS j, default_collation_name AS c "
                                                     "FROM information_schema.schemata WHERE schema_name = :b"),
                                      {{QStringLiteral("b"), base}})
                             .rows.value(0);
    return QStringLiteral("CHARACTER SET %1 COLLATE %2")
        .arg(sqlIdentifiant(jeu.texte(QStringLiteral("j"), QStringLiteral("utf8mb4"))),
             sqlIdentifiant(jeu.texte(QStringLiteral("c"), QStringLiteral("utf8mb4_general_ci"))));
}

Schema lireSchema(ConnexionSql& root, const QString& base)
{
    Schema schema;
    for (const char* requete : requetesSchema)
        for (const LigneSql& ligne : root.execute(QString::fromUtf8(requete), {{QStringLiteral("b"), base}}).rows)
            schema.insert(QStringLiteral("%1 « %2 »").arg(ligne.texte(QStringLiteral("g")), ligne.texte(QStringLiteral("n"))),
                          ligne.texte(QStringLiteral("v")));
    return schema;
}

QList<SchemaVersion> schemasDesMigrations(ConnexionSql& root, const ConstructionSchema& construction)
{
    const QList<qint64> versions = versionsDuSchema();
    const QByteArray cle = empreinteFichiers(versions, construction.options);
    QMutexLocker verrou(&verrouReferences);
    if (const auto connue = referencesConnues.constFind(cle); connue != referencesConnues.constEnd()) return *connue;

    const std::atomic<bool> jamais{false};
    const QString client = OutilMysql::programme(QStringLiteral("mariadb"));
    const QStringList arguments = OutilMysql::argumentsConnexion(QStringLiteral("root"), construction.port)
                                  << OutilMysql::argumentDelaiClient << QStringLiteral("--binary-mode=1") << construction.base;
    root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(construction.base));
    if (const std::optional<QString> refus = creerBase(root, construction.base, false, construction.options))
        throw Erreur(*refus);
    QList<SchemaVersion> references;
    try {
        for (const qint64 n : versions) {
            const QString fichier = Installation::dossierMigrations() + QStringLiteral("/migration_v%1.sql").arg(n);
            const ResultatOutil resultat = OutilMysql::executer(client, construction.motDePasseRoot, arguments, fichier, jamais);
            if (resultat.code != 0)
                throw Erreur(QStringLiteral("le schéma de référence n'a pas pu être construit (migration v%1 : %2)")
                                 .arg(n)
                                 .arg(resultat.raison(QStringLiteral("mariadb")).left(300)));
            references.append({n, lireSchema(root, construction.base)});
        }
    } catch (...) {
        root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(construction.base));
        throw;
    }
    root.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + sqlIdentifiant(construction.base));
    referencesConnues.insert(cle, references);
    return references;
}

QStringList ecartsSchema(const Schema& lu, const QList<SchemaVersion>& references, qint64 version)
{
    const SchemaVersion* attendu = nullptr;
    for (const SchemaVersion& reference : references)
        if (reference.version <= version) attendu = &reference;
    if (!attendu) return {QStringLiteral("aucun fichier de migration ne fait la version %1").arg(version)};
    // An index rebuilt at a later start passes in any form an earlier version gave it.
    const auto formeConnue = [&](const QString& cle, const QString& valeur) {
        if (!indexRefaitsPlusTard.contains(cle)) return false;
        for (const SchemaVersion& reference : references)
            if (reference.version <= version && reference.schema.value(cle) == valeur) return true;
        return false;
    };
    // What is missing or more first: a column missing moves the ones after it too.
    QStringList manquants;
    QStringList enTrop;
    QStringList differents;
    for (auto it = attendu->schema.constBegin(); it != attendu->schema.constEnd(); ++it)
        if (!lu.contains(it.key())) manquants << QStringLiteral("manquant : ") + it.key().left(140);
    for (auto it = lu.constBegin(); it != lu.constEnd(); ++it) {
        const auto attendue = attendu->schema.constFind(it.key());
        if (attendue == attendu->schema.constEnd()) enTrop << QStringLiteral("en trop : ") + it.key().left(140);
        else if (*attendue != it.value() && !formeConnue(it.key(), it.value()))
            differents << QStringLiteral("différent : %1 (%2 au lieu de %3)")
                              .arg(it.key().left(140), cite(it.value(), 160), cite(*attendue, 160));
    }
    return manquants + enTrop + differents;
}

QStringList tablesSansFichiers(ConnexionSql& root, const QString& base)
{
    QStringList tables;
    for (const LigneSql& ligne :
         root.execute(QStringLiteral("SELECT t.table_name AS t FROM information_schema.tables t JOIN "
                                     "information_schema.innodb_sys_tables s ON s.name = CONCAT(t.table_schema, '/', "
                                     "t.table_name) WHERE t.table_schema = :b AND s.space <> 0 AND NOT EXISTS (SELECT 1 FROM "
                                     "information_schema.innodb_sys_tablespaces p WHERE p.space = s.space) ORDER BY 1"),
                      {{QStringLiteral("b"), base}})
             .rows)
        tables << cite(ligne.texte(QStringLiteral("t")), 64);
    return tables;
}

QStringList compteursAuPlafond(ConnexionSql& root, const QString& base)
{
    QStringList tables;
    for (const LigneSql& ligne :
         root.execute(QStringLiteral("SELECT t.table_name AS t, t.auto_increment AS a, c.column_type AS c FROM "
                                     "information_schema.tables t JOIN information_schema.columns c ON c.table_schema = "
                                     "t.table_schema AND c.table_name = t.table_name AND c.extra LIKE '%auto_increment%' "
                                     "WHERE t.table_schema = :b AND t.auto_increment IS NOT NULL ORDER BY 1"),
                      {{QStringLiteral("b"), base}})
             .rows) {
        bool nombre = false;
        const quint64 suivant = ligne.texte(QStringLiteral("a")).toULongLong(&nombre);
        const quint64 plafond = plafondDuType(ligne.texte(QStringLiteral("c")));
        // Fewer than a thousandth of the type's values left: the inserts would soon all fail.
        if (nombre && plafond > 0 && suivant > plafond - plafond / 1000)
            tables << QStringLiteral("%1 à %2").arg(cite(ligne.texte(QStringLiteral("t")), 64), ligne.texte(QStringLiteral("a")));
    }
    return tables;
}

} // namespace restauration
