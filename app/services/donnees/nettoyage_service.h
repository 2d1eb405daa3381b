#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class DatabaseService;
struct SessionAuth;

// The duplicates of one clean-up table: groups of imported rows with equal keys, and the
// rows that a clean-up would delete (every row of a group but its oldest).
struct DoublonRapport {
    QString table;
    QString libelle;
    int groupes = 0;
    int excedent = 0;

    bool operator==(const DoublonRapport&) const = default;
};

// One base table of the database, with the catalogue's estimate of its rows.
struct TableInfo {
    QString nom;    // empty when the catalogue gives none
    qint64 lignes = 0;

    bool operator==(const TableInfo&) const = default;
};

// The rows deleted per table by `viderTables`, in the order in which the tables were emptied.
using TablesVidees = QList<QPair<QString, qint64>>;

// Repairs the history after the import of an earlier program's data was run twice over the
// same rows, and empties tables on request.
//
// Five history tables carry the import's markers (models/marqueurs_import.h): a duplicate
// group is two or more marked rows of one table with equal keys (two nulls equal); its row
// with the smallest id stays. Nothing is recomputed after a deletion (stock, balances).
//
// Synchronous (screens call it through lancerTache). Reads answer the database's error by
// throwing; each change is one transaction, rolled back whole on any failure, and is refused
// ("Action réservée au compte de support.") before any statement when the acting session is
// not the support account, and before any write when the acting account's row, read first in
// that transaction, no longer is (AidesDonnees::acteurEnBase). Table names reach a statement only once checked against the five
// fixed names or the catalogue's list, and backquoted.
class NettoyageService {
public:
    explicit NettoyageService(DatabaseService& db);

    // One report per clean-up table, in the fixed order of the tables.
    QList<DoublonRapport> analyser();
    // Deletes the surplus rows of one clean-up table (for the supplier orders, the lines of
    // the deleted orders first); the number of rows deleted from the table itself.
    qint64 nettoyerDoublons(const SessionAuth& acteur, const QString& table);
    // Deletes every row of one clean-up table (for the supplier orders, every order line
    // first); the number of rows deleted from the table. Any other name: "Table non autorisée
    // pour le vidage : <nom>".
    qint64 viderTable(const SessionAuth& acteur, const QString& table);
    // Every base table of the database, by name.
    QList<TableInfo> listerToutesLesTables();
    // Empties, in one transaction and in the given order, those of `noms` that are base
    // tables of the database now (the others are left out silently; none: nothing is opened).
    TablesVidees viderTables(const SessionAuth& acteur, const QStringList& noms);

    // The five clean-up tables, in their fixed order.
    static QStringList tablesNettoyables();

    static QString messageReserve(); // "Action réservée au compte de support."

private:
    DatabaseService& db_;
};
