/*
 * Finds and removes imported rows that occur more than once, and empties whole tables. A fixed
 * list describes each table that can be cleaned, and the same marker test and key columns build
 * both the counting query and the deletions, so a report and a clean-up agree on what a duplicate
 * is. Each change checks the session, settles which tables it may touch, then opens a transaction
 * that checks the account again before its first deletion. Order lines go before their orders.
 */
#include "services/donnees/nettoyage_service.h"

#include "core/data/droits.h"
#include "models/lecture_ligne.h"
#include "models/marqueurs_import.h"
#include "services/base/aides_donnees.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"

#include <QSet>

#include <array>

namespace {

// One clean-up table: its marker column, the marker's test and the columns that make two
// imported rows the same.
struct _TableNettoyable {
    QString table;
    QString libelle;
    QString colonne;
    // An operator with its quoted literal, such as = 'x', pasted after the column name as SQL
    // text.
    QString condition;
    // Pasted unquoted into the GROUP BY and the join, so these must be plain column names, and at
    // least one is needed for valid SQL.
    QStringList cles;

    // The marker's test, on the columns of `alias` when one is given.
    QString filtre(const QString& alias = {}) const
    {
        return (alias.isEmpty() ? QString() : alias + QLatin1Char('.')) + colonne + QLatin1Char(' ') + condition;
    }
    QString nomSql() const { return sqlIdentifiant(table); }
    // The marked rows grouped by the keys: the smallest id of each group (`id_garde`) and
    // its keys.
    QString groupesMarques() const
    {
        // All three texts go into one arg call because the filter may hold a % of its LIKE
        // pattern: chained calls could take it for a placeholder.
        return QStringLiteral("SELECT MIN(id) AS id_garde, %1 FROM %2 WHERE %3 GROUP BY %1")
            .arg(cles.join(QStringLiteral(", ")), nomSql(), filtre());
    }
    // The join of `alias` (this table) with the kept row of its group, when it is another
    // row: the rows that a clean-up deletes.
    QString jointureSurplus(const QString& alias) const
    {
        QStringList egalites;
        // The null-safe <=> matches GROUP BY, which puts nulls together; with = a group that has a
        // null key would join nothing and keep its surplus.
        for (const QString& c : cles) egalites.append(alias + QLatin1Char('.') + c + QStringLiteral(" <=> g.") + c);
        // With equal marked rows 4, 9 and 12, id_garde is 4 and the join yields 9 and 12. It does
        // not test the marker on the joined row itself: an unmarked row with the same keys would
        // match too, so the caller must add filtre(alias) to its WHERE.
        return QStringLiteral("JOIN (%1) g ON %2 AND %3.id <> g.id_garde")
            .arg(groupesMarques(), egalites.join(QStringLiteral(" AND ")), alias);
    }
};

const std::array<_TableNettoyable, 5>& tables()
{
    using namespace MarqueursImport;
    const QString commencePar = QStringLiteral("LIKE ") + sqlLitteral(QLatin1String(debutNotes) + QLatin1Char('%'));
    // Built once and never changed, so the pointers that trouver returns stay valid until the
    // program ends. The order here is the order of the reports.
    static const std::array<_TableNettoyable, 5> liste{{
        {QStringLiteral("caisses_arrets"), QStringLiteral("Arrêts de caisse"), QStringLiteral("notes"), commencePar,
         {QStringLiteral("periode_debut"), QStringLiteral("sys_especes"), QStringLiteral("cnt_especes"),
          QStringLiteral("sys_mobile"), QStringLiteral("sys_carte"), QStringLiteral("sys_virement"),
          QStringLiteral("sys_credit")}},
        {QStringLiteral("approvisionnements"), QStringLiteral("Commandes fournisseur"), QStringLiteral("notes"),
         commencePar,
         {QStringLiteral("fournisseur_id"), QStringLiteral("montant_total"), QStringLiteral("date_livraison")}},
        {QStringLiteral("versements_client"), QStringLiteral("Remboursements clients"), QStringLiteral("notes"),
         commencePar, {QStringLiteral("client_id"), QStringLiteral("montant"), QStringLiteral("created_at")}},
        {QStringLiteral("mouvements_stock"), QStringLiteral("Retraits défectueux / Corrections de stock"),
         QStringLiteral("motif"),
         QStringLiteral("LIKE ") + sqlLitteral(QLatin1Char('%') + QLatin1String(dansMotifStock) + QLatin1Char('%')),
         {QStringLiteral("boisson_id"), QStringLiteral("type_mouvement"), QStringLiteral("quantite"),
          QStringLiteral("created_at")}},
        {QStringLiteral("fournisseur_transactions"), QStringLiteral("Remboursements fournisseurs"),
         QStringLiteral("motif"), QStringLiteral("= ") + sqlLitteral(QLatin1String(motifFournisseur)),
         {QStringLiteral("fournisseur_id"), QStringLiteral("montant"), QStringLiteral("created_at")}},
    }};
    return liste;
}

const _TableNettoyable* trouver(const QString& nom)
{
    // The comparison is exact, case included; callers turn the null result into their own error.
    for (const _TableNettoyable& t : tables())
        if (t.table == nom) return &t;
    return nullptr;
}

const QString approvisionnements = QStringLiteral("approvisionnements");
const QString lignesApprovisionnement = QStringLiteral("DELETE FROM `lignes_approvisionnement`");

void exigerSupport(const SessionAuth& acteur)
{
    if (!acteur.userId || !acteur.role || !Droits::estSuperAdmin(*acteur.role))
        throw Erreur(NettoyageService::messageReserve());
}

// The same on the acting account's row, read first in the change's own transaction.
void exigerSupport(ConnexionSql& c, const SessionAuth& acteur)
{
    // The session may be older than a change of role, so the account's current row has to pass the
    // same test.
    const std::optional<SessionAuth> compte = AidesDonnees::acteurEnBase(c, acteur);
    if (!compte) throw Erreur(NettoyageService::messageReserve());
    exigerSupport(*compte);
}

qint64 entierOuZero(const ValeurTexte& valeur) { return LectureLigne::lireEntier(valeur.value_or(QString())).value_or(0); }

} // namespace

NettoyageService::NettoyageService(DatabaseService& db) : db_(db) {}

QString NettoyageService::messageReserve() { return QStringLiteral("Action réservée au compte de support."); }

QStringList NettoyageService::tablesNettoyables()
{
    QStringList noms;
    for (const _TableNettoyable& t : tables()) noms.append(t.table);
    return noms;
}

QList<DoublonRapport> NettoyageService::analyser()
{
    QList<DoublonRapport> rapports;
    for (const _TableNettoyable& t : tables()) {
        // Groups of 3 and 2 rows give n = 2 and excedent = 2 + 1 = 3. Without any duplicate SUM is
        // NULL, which COALESCE turns into 0.
        const ResultatSql r = db_.query(
            QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(c - 1), 0) AS excedent FROM "
                           "(SELECT COUNT(*) AS c FROM %1 WHERE %2 GROUP BY %3 HAVING COUNT(*) > 1) groupes")
                .arg(t.nomSql(), t.filtre(), t.cles.join(QStringLiteral(", "))));
        const LigneSql ligne = r.rows.value(0);
        rapports.append({t.table, t.libelle, int(entierOuZero(ligne.valeur(QStringLiteral("n")))),
                         int(entierOuZero(ligne.valeur(QStringLiteral("excedent"))))});
    }
    return rapports;
}

qint64 NettoyageService::nettoyerDoublons(const SessionAuth& acteur, const QString& table)
{
    // Comes before the name lookup, so another account gets the same refusal whether or not the
    // table is known.
    exigerSupport(acteur);
    const _TableNettoyable* t = trouver(table);
    if (!t) throw Erreur(QStringLiteral("Table inconnue du nettoyage : ") + table);
    return db_.transaction([&](ConnexionSql& c) -> qint64 {
        exigerSupport(c, acteur);
        // The lines must go while the duplicate orders still exist, since the join finds them
        // through those orders. The next statement works out the same surplus again, and its count
        // leaves these lines out.
        if (t->table == approvisionnements)
            c.execute(QStringLiteral("DELETE l FROM `lignes_approvisionnement` l "
                                     "JOIN `approvisionnements` a ON a.id = l.appro_id %1 WHERE %2")
                          .arg(t->jointureSurplus(QStringLiteral("a")), t->filtre(QStringLiteral("a"))));
        return qint64(c.execute(QStringLiteral("DELETE t FROM %1 t %2 WHERE %3")
                                    .arg(t->nomSql(), t->jointureSurplus(QStringLiteral("t")),
                                         t->filtre(QStringLiteral("t"))))
                          .affectedRows);
    });
}

qint64 NettoyageService::viderTable(const SessionAuth& acteur, const QString& table)
{
    exigerSupport(acteur);
    const _TableNettoyable* t = trouver(table);
    if (!t) throw Erreur(QStringLiteral("Table non autorisée pour le vidage : ") + table);
    return db_.transaction([&](ConnexionSql& c) -> qint64 {
        exigerSupport(c, acteur);
        if (t->table == approvisionnements) c.execute(lignesApprovisionnement);
        // Takes unmarked rows as well. DELETE stays inside the transaction and gives a row count,
        // whereas TRUNCATE would commit at once.
        return qint64(c.execute(QStringLiteral("DELETE FROM ") + t->nomSql()).affectedRows);
    });
}

QList<TableInfo> NettoyageService::listerToutesLesTables()
{
    const ResultatSql r = db_.query(QStringLiteral(
        "SELECT TABLE_NAME AS nom, TABLE_ROWS AS lignes FROM information_schema.TABLES "
        "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME"));
    QList<TableInfo> liste;
    liste.reserve(r.rows.size());
    for (const LigneSql& l : r.rows)
        liste.append({l.texte(QStringLiteral("nom")), entierOuZero(l.valeur(QStringLiteral("lignes")))});
    return liste;
}

TablesVidees NettoyageService::viderTables(const SessionAuth& acteur, const QStringList& noms)
{
    exigerSupport(acteur);
    QSet<QString> existantes;
    for (const TableInfo& t : listerToutesLesTables()) existantes.insert(t.nom);
    QStringList retenues;
    // Keeps the first place of each known name: b, a, b, x with only a and b in the database gives
    // b, a.
    for (const QString& nom : noms)
        if (existantes.contains(nom) && !retenues.contains(nom)) retenues.append(nom);
    if (retenues.isEmpty()) return {};
    return db_.transaction([&](ConnexionSql& c) {
        exigerSupport(c, acteur);
        TablesVidees videes;
        for (const QString& nom : retenues) {
            // If the order lines' own table comes later in the list, its count is then 0, as its
            // rows are already gone.
            if (nom == approvisionnements) c.execute(lignesApprovisionnement);
            videes.append({nom, qint64(c.execute(QStringLiteral("DELETE FROM ") + sqlIdentifiant(nom)).affectedRows)});
        }
        return videes;
    });
}
