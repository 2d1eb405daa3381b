// The wait before a restore's swap (`_attendreTables`): every other session's hold on the shop's
// tables ends first, the stations writing on; read-only then lasts only the swap.
#include "services/donnees/sauvegarde_service.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "services/base/database_service.h"
#include "services/donnees/sauvegarde_service_interne.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <functional>

using namespace restauration;

namespace {

// The server's list of the metadata locks each session holds (a plugin of the server package,
// loaded once by root: the server keeps it for its next starts). Without it, a LOCK TABLES
// without a statement under way is not seen: the swap's own 2-s lock then meets it.
bool verrousVisibles(ConnexionSql& root, const std::function<void(const QString&)>& journaliser)
{
    const QString actif = QStringLiteral("SELECT 1 FROM information_schema.plugins WHERE plugin_name = "
                                         "'METADATA_LOCK_INFO' AND plugin_status = 'ACTIVE'");
    if (!root.execute(actif).rows.isEmpty()) return true;
    try {
        root.execute(QStringLiteral("INSTALL SONAME 'metadata_lock_info'"));
    } catch (const ErreurBd& e) {
        journaliser(QStringLiteral("Restauration : liste des verrous du serveur indisponible (%1)").arg(e.message()));
        return false;
    }
    return !root.execute(actif).rows.isEmpty();
}

// The sessions that hold the shop's tables: a metadata lock on one of them (a statement under
// way, an open transaction, LOCK TABLES, HANDLER; without the server's list of them: a statement
// under way in the shop's database), or an open transaction of a session working in the shop's
// database (or in none). Left out: the restore's
// own sessions (`exclues`, by id) and its load's account. For each: its account, address, what
// it runs and since when, the tables it holds, whether it holds them by LOCK TABLES, whether
// it is a Kelvo import waiting for its answer (the lock named for it).
ResultatSql occupants(ConnexionSql& root, const QString& base, const QStringList& exclues, bool verrous)
{
    const QString mdl = QStringLiteral("FROM information_schema.metadata_lock_info m WHERE m.thread_id = p.id AND "
                                       "m.lock_type = 'Table metadata lock' AND m.table_schema = :b");
    const QString tables = verrous ? QStringLiteral("(SELECT GROUP_CONCAT(DISTINCT m.table_name ORDER BY m.table_name "
                                                    "SEPARATOR ', ') %1)")
                                         .arg(mdl)
                                   : QStringLiteral("NULL");
    const QString parLock = verrous ? QStringLiteral("(SELECT COUNT(*) %1 AND m.lock_mode IN ('MDL_SHARED_READ_ONLY', "
                                                     "'MDL_SHARED_NO_WRITE', 'MDL_SHARED_NO_READ_WRITE'))")
                                          .arg(mdl)
                                    : QStringLiteral("0");
    const QString trx = QStringLiteral("FROM information_schema.innodb_trx t WHERE t.trx_mysql_thread_id = p.id");
    return root.execute(
        QStringLiteral("SELECT p.id AS id, p.user AS u, p.host AS h, p.command AS c, p.time AS d, LEFT(p.info, 300) AS q, "
                       "%1 AS tables, %2 AS lt, (SELECT TIMESTAMPDIFF(SECOND, MIN(t.trx_started), NOW()) %3) AS trx, "
                       "IFNULL(IS_USED_LOCK('tarmelon_import_kelvo_decision') = p.id, 0) AS kelvo, "
                       "(SELECT GROUP_CONCAT(IFNULL(t.trx_query, '')) %3) AS tq "
                       "FROM information_schema.processlist p WHERE p.id <> CONNECTION_ID() AND p.id NOT IN (%4) "
                       "AND p.user NOT LIKE 'tarmelon\\_restau\\_%' AND ((EXISTS (SELECT 1 %3) AND (p.db = :b OR "
                       "p.db IS NULL)) OR %5) ORDER BY p.time DESC, p.id")
            .arg(tables, parLock, trx, exclues.isEmpty() ? QStringLiteral("0") : exclues.join(QLatin1Char(',')),
                 verrous ? QStringLiteral("EXISTS (SELECT 1 %1)").arg(mdl)
                         : QStringLiteral("(p.command <> 'Sleep' AND p.info IS NOT NULL AND p.db = :b)")),
        {{QStringLiteral("b"), base}});
}

// The kind of statement a session runs ("SELECT", "UPDATE"…), never its values.
QString motInstruction(const QString& instruction)
{
    static const QRegularExpression debut(QStringLiteral(R"(^(\s+|--[^\n]*\n?|#[^\n]*\n?|/\*.*?\*/|\()*([A-Za-z]{1,20}))"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = debut.match(instruction);
    return m.hasMatch() ? m.captured(2).toUpper() : QStringLiteral("SQL");
}

// One holder in words: a Kelvo import waiting for its "garder ou annuler", a till closing (its
// statement on the closings' table), a LOCK TABLES, a statement under way, an open transaction.
QString detenteur(const LigneSql& ligne)
{
    QString hote = ligne.texte(QStringLiteral("h"));
    if (const qsizetype deuxPoints = hote.lastIndexOf(QLatin1Char(':')); deuxPoints > 0) hote.truncate(deuxPoints);
    hote = hote.left(60);
    const QString compte = ligne.texte(QStringLiteral("u")).left(80);
    const QString qui = QStringLiteral("par le compte %1 (poste %2)").arg(compte, hote);
    const QString tables = ligne.texte(QStringLiteral("tables"));
    const QString surTables =
        tables.isEmpty() ? QString() : QStringLiteral(" sur « %1 »").arg(tables.left(200).replace(QStringLiteral(", "), QStringLiteral(" », « ")));
    const QString instruction = ligne.texte(QStringLiteral("q"));
    const bool enCours = ligne.texte(QStringLiteral("c")) != QStringLiteral("Sleep") && !instruction.isEmpty();
    const QString trx = ligne.texte(QStringLiteral("trx"));
    if (ligne.texte(QStringLiteral("kelvo")) == QStringLiteral("1"))
        return QStringLiteral("un import Kelvo qui attend la réponse « garder ou annuler » (poste %1, depuis %2 s)")
            .arg(hote, trx.isEmpty() ? ligne.texte(QStringLiteral("d")) : trx);
    if ((instruction + ligne.texte(QStringLiteral("tq"))).contains(QStringLiteral("caisses_arrets"))
        || tables.split(QStringLiteral(", ")).contains(QStringLiteral("caisses_arrets")))
        return QStringLiteral("un arrêt de caisse en cours d'enregistrement (poste %1, depuis %2 s)")
            .arg(hote, trx.isEmpty() ? ligne.texte(QStringLiteral("d")) : trx);
    if (ligne.texte(QStringLiteral("lt")).toInt() > 0)
        return QStringLiteral("un verrou LOCK TABLES%1 tenu %2").arg(surTables, qui);
    if (enCours)
        return QStringLiteral("une instruction %1 en cours depuis %2 s%3 %4")
            .arg(motInstruction(instruction), ligne.texte(QStringLiteral("d")), surTables, qui);
    if (!trx.isEmpty()) return QStringLiteral("une transaction ouverte depuis %1 s%2 %3").arg(trx, surTables, qui);
    return QStringLiteral("des tables%1 tenues %2").arg(surTables, qui);
}

QString detenteurs(const ResultatSql& lus)
{
    QStringList textes;
    for (const LigneSql& ligne : lus.rows) textes << detenteur(ligne);
    // Only when the holder ended between the look and its naming.
    if (textes.isEmpty()) return QStringLiteral("une autre session du serveur");
    return textes.mid(0, 4).join(QStringLiteral(" ; "));
}

// After a whole load: the file was read, nothing of it is in place.
QString messageOccupees(int attente, const QString& qui)
{
    return QStringLiteral("Restauration abandonnée : des tables de la boutique restent occupées depuis plus de %1 s "
                          "par %2. Terminez cette opération, puis relancez la restauration. Les données n'ont pas "
                          "changé.")
        .arg(attente)
        .arg(qui);
}

bool estDelaiVerrou(const std::exception& e)
{
    const auto* bd = dynamic_cast<const ErreurBd*>(&e);
    return bd && (bd->code() == 1205 || bd->code() == 1206);
}

} // namespace

std::optional<QString> SauvegardeService::_attendreTables(Restauration& r, const QStringList& tables)
{
    // Every other session's hold on the shop's tables ends first, the stations writing on: the
    // statements under way (a report, an export), the open transactions, LOCK TABLES. Then
    // read-only and the lock of every table, each waiting only for the commits under way. A
    // hold taken in between sends the wait back, all within `attenteVerrous`.
    ConnexionMariaDb& root = *r.root;
    const bool verrous = verrousVisibles(root, [this](const QString& t) { _log(t); });
    const QStringList exclues =
        r.sessionVerrou.isEmpty() ? QStringList() : QStringList{QString::number(r.sessionVerrou.toULongLong())};
    QElapsedTimer attente;
    attente.start();
    const qint64 limite = qint64(cible_.attenteVerrous) * 1000;
    bool attenteJournalisee = false;
    for (;;) {
        ResultatSql lus = occupants(root, cible_.base, exclues, verrous);
        while (!lus.rows.isEmpty() && attente.elapsed() < limite) {
            if (!attenteJournalisee) {
                _log(QStringLiteral("Restauration : attente de ") + detenteurs(lus));
                attenteJournalisee = true;
            }
            QThread::msleep(100);
            lus = occupants(root, cible_.base, exclues, verrous);
        }
        if (attente.elapsed() >= limite) {
            // Read again when the last miss was the swap's own lock: its holder may be seen now.
            const QString qui = detenteurs(lus.rows.isEmpty() ? occupants(root, cible_.base, exclues, verrous) : lus);
            _abandonner(r, {});
            _log(QStringLiteral("Restauration arrêtée : tables occupées par ") + qui);
            return messageOccupees(cible_.attenteVerrous, qui);
        }
        try {
            r.lecture.emplace(root);
            if (!tables.isEmpty()) {
                QStringList verrousTables;
                for (const QString& table : tables)
                    verrousTables << sqlIdentifiant(cible_.base) + QLatin1Char('.') + sqlIdentifiant(table) + QStringLiteral(" WRITE");
                root.execute(QStringLiteral("LOCK TABLES ") + verrousTables.join(QStringLiteral(", ")));
                r.tablesVerrouillees = true;
            }
            return std::nullopt;
        } catch (const std::exception& e) {
            if (!estDelaiVerrou(e)) throw;
            r.lecture.reset(); // writable again while the wait goes on
            _log(QStringLiteral("Restauration : tables reprises pendant la mise en lecture seule, attente reprise"));
        }
    }
}
