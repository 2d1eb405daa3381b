#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class DatabaseService;
struct SessionAuth;

// The outcome of one import (or one phase of a longer one): rows written, rows skipped (no
// name, an id already there, a line an earlier attempt recorded), and one error line per
// failed row ("Ligne <n> : …"), or the single line "Impossible de lire le fichier : …".
struct ImportResult {
    int inseres = 0;
    int ignores = 0;
    QStringList erreurs;
    // The import stopped on a line whose write may have been recorded (a COMMIT left without
    // answer): the rows after it were not tried, and only a retry with the same token tells.
    bool issueInconnue = false;

    bool operator==(const ImportResult&) const = default;
};

// Adds clients, suppliers and products from a file in the export's format: ";"-separated
// text (UTF-8) or an .xlsx workbook (any case), its first line naming the columns. A row
// with an id is written with it and never replaces an existing row (whose id is there: the
// row is skipped); a row without one takes a new id; a row whose id cannot be read fails. A value that its column cannot hold as
// it is (too long, out of range, not a valid value) fails its row, with or without an id: it
// is never stored cut or changed; a cell longer than 65 535 characters (more than any column
// holds, and more than the server takes in one statement) fails its row before anything is
// sent ("Ligne <n> : la cellule « … » est trop longue …"). Every value is bound, nothing read
// from the file reaches the SQL text.
//
// Synchronous (the import tab runs it through lancerTache). Each import takes the acting
// session and refuses, writing nothing, without the import right (1203): its one error line
// says so. Every row's transaction reads the acting account's row first
// (AidesDonnees::autoriseEnBase): an account switched off, deleted or stripped of the right
// meanwhile stops the import at that row ("Ligne <n> : Import non autorisé …"), the rows
// before it staying. Clients and suppliers are written one short transaction per row (that
// read, then the row's statement); what was written before a failing row stays.
// A product is written in a short transaction of its own with its opening stock recorded as
// a manual correction "Stock initial" in the stock journal; a product without id carries an
// operation token derived from the import's token and its line, so that a retry after an
// unknown outcome records each line once and counts those already recorded as skipped.
class ImportService {
public:
    using Ligne = QHash<QString, QString>;

    // The longest text a file's cell may send: a TEXT column's capacity, the widest column the
    // imports write; the server takes no statement much larger, and cuts the connection.
    static constexpr qsizetype celluleMax = 65535;

    explicit ImportService(DatabaseService& db) : db_(db) {}

    ImportResult importerClients(const SessionAuth& session, const QString& chemin) const;
    ImportResult importerFournisseurs(const SessionAuth& session, const QString& chemin) const;
    // `jeton`: the import's token (JetonOperation), made when the file was chosen and kept
    // for every retry of the same import.
    ImportResult importerProduits(const SessionAuth& session, const QString& chemin, const QString& jeton) const;

    // The token of the product at line `ligne` of the import `jeton`: the same for every
    // attempt, another for each line.
    static QString jetonLigne(const QString& jeton, int ligne);

    // Helpers of the imports, public for their tests.
    // The file's rows, each mapping the header's (trimmed) names to the cells' texts; an
    // empty line skipped. Throws Erreur when the file cannot be read.
    static QList<Ligne> _lireFichier(const QString& chemin);
    // The first candidate's value that is not blank, trimmed; the "'" that the export puts
    // before a text beginning like a spreadsheet formula removed. Empty when none.
    static QString _col(const Ligne& ligne, const QStringList& candidats);
    static QString _colOr(const Ligne& ligne, const QStringList& candidats, const QString& defaut);
    // The row's id ("ID", "id"): none (0) when the cell is empty; digits alone naming 1 to
    // what the id columns hold otherwise. Anything else (a sign, a decimal, a letter, 0, a
    // number past the column) throws Erreur with the line's French text: the row fails, it
    // never takes a new id.
    static int _parseId(const Ligne& ligne);

private:
    DatabaseService& db_;
};
