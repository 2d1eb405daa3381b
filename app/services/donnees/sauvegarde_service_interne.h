#pragma once
// What the restore's two files share: the journal of the step under way, the state its steps
// pass on, the names written into statements, the look at a database on the server's catalogue
// alone.

#include "core/sql/connexion_mariadb.h"
#include "core/sql/connexion_sql.h"
#include "services/donnees/sauvegarde_service.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace restauration {

// The steps a restore writes to its journal before it takes them. `chargement`: the file
// loads into its own database (the shop's data untouched); `bascule`: the shop's triggers
// go and the tables swap; `socle`: the swap is made, the schema's triggers, event and
// migrations follow (read-only meanwhile); `nettoyage`: the data are whole, what is left is to
// lift read-only and drop the databases the swap left (the loading one, the side one holding
// the previous data's old copy), which may fail without keeping the shop read-only.
enum class Etape { chargement, bascule, socle, nettoyage };

struct Journal {
    QString base;          // the shop's database
    Etape etape = Etape::chargement;
    QString source;        // the loading database, or the previous data's for the way back
    QDateTime dateDonnees; // when the data taking the place were saved (none: unknown)
};

void ecrireJournal(const Journal& journal); // whole or not at all; throws Erreur
std::optional<Journal> lireJournal();      // none when absent or unreadable
void effacerJournal();
void ecrireAvis(const QString& texte);

// The server read-only for every account but root: from the swap to the last migration, so
// that no station writes to a table being swapped or to data without their triggers. Setting
// it waits 2 s at most for the commits under way. Given back on every path but a crash or data
// left without their triggers, after which the next start lifts it once the data are whole.
class LectureSeule {
public:
    explicit LectureSeule(ConnexionSql& root);
    ~LectureSeule() { lever(); }
    // Leaves the server read-only (the data are not whole).
    void garder() noexcept { leve_ = true; }
    // True when the server is writable again.
    bool lever() noexcept;
    LectureSeule(const LectureSeule&) = delete;
    LectureSeule& operator=(const LectureSeule&) = delete;

private:
    ConnexionSql& root_;
    bool leve_ = false;
};

// One part of the swap's RENAME TABLE: the tables that database `tablesDe` held once the
// shop's tables were locked, moved from database `de` to database `vers`.
struct Deplacement {
    QString tablesDe;
    QString de;
    QString vers;
};

// The shop's database's character set and collation, as CREATE DATABASE options (utf8mb4 when
// it is not there).
QString optionsDeBase(ConnexionSql& root, const QString& base);
// The scratch database where the reference schema is built ("<base>_schema"), dropped after;
// the next start drops one that a crash left.
inline QString baseSchema(const QString& boutique) { return boutique + QStringLiteral("_schema"); }

// The sentences that refuse a copy, one set for a file and one for the previous data on the way
// back: %1 names what was found (for `version`: the version read, then %2 the last one known).
struct TextesRefus {
    QString objets;      // views, routines, triggers, events, sequences
    QString casse;       // a shop's table under other capitals
    QString inconnues;   // tables the shop does not have
    QString moteurs;     // another engine than InnoDB
    QString partitions;  // partitioned tables
    QString contraintes; // CHECK constraints the shop's tables do not have
    QString manquantes;  // tables of the baseline missing
    QString sansFichiers; // tables whose files were taken away (DISCARD TABLESPACE)
    QString lignes;      // `db_version` not holding exactly one row: %1 the rows it holds
    QString version;     // a schema version this program does not know
    QString schema;      // what differs from the schema of its version: %1 the version, %2 what
    QString plafond;     // counters at their type's top
};

// A database's schema as the restore compares it: each table (its engine, collation and
// options), column (position, type, null, default, extra, generation, collation), index or
// key, foreign key and CHECK constraint, by a French name ("colonne « folios.remise »"), with
// its definition as the catalogue gives it.
using Schema = QMap<QString, QString>;
Schema lireSchema(ConnexionSql& root, const QString& base);

// What the migration files make at one version: the schema after the file of that number.
struct SchemaVersion {
    qint64 version = 0;
    Schema schema;
};
// Where the reference is built: a scratch database made with the shop's options, into which
// root runs the installation's files with the client, as a new installation's start does.
struct ConstructionSchema {
    QString base;
    QString options; // CHARACTER SET … COLLATE …
    QString motDePasseRoot;
    unsigned int port = 0;
};
// The schema after each migration file, in order; the scratch database dropped after. Built
// once per process for the same files and options. Throws Erreur when a file fails there.
QList<SchemaVersion> schemasDesMigrations(ConnexionSql& root, const ConstructionSchema& construction);
// What `lu` holds more, less or otherwise than the files make at `version` (the last file at
// or below it), each as "en trop : index « clients.uq »", "manquant : …" or "différent : …
// (« lu » au lieu de « attendu »)". An index that a migration rebuilds only when no station
// holds its table passes in any form an earlier version gave it.
QStringList ecartsSchema(const Schema& lu, const QList<SchemaVersion>& references, qint64 version);
// The InnoDB tables of `base` whose data file was taken away (DISCARD TABLESPACE): every read
// of them fails.
QStringList tablesSansFichiers(ConnexionSql& root, const QString& base);
// The tables of `base` whose AUTO_INCREMENT counter has less than a thousandth of its column
// type's values left, each as "« t » à <next value>".
QStringList compteursAuPlafond(ConnexionSql& root, const QString& base);

// Marks of the swap: the statement that swaps the tables also renames the first into the
// second (in the side database), so a look after a crash, or after root's connection was lost
// with the statement sent, tells whether it was made.
inline const QString marqueAvant = QStringLiteral("bascule_a_faire");
inline const QString marqueApres = QStringLiteral("bascule_faite");
// Whether the swap was made, by its mark in the side database `echange`.
bool echangeFait(ConnexionSql& root, const QString& echange);

// Where the data are when a restore stops with the server gone: before its swap, after it, or
// not known (the swap's statement sent, its answer lost).
enum class Cote { avant, apres, inconnu };
// A swap undone because the data that came in could not be brought to the schema (`raison`):
// which data are in place, for the user and for the next administrator's login alike.
QString messageDefaite(bool retour, const QString& raison);
// A restore stopped by a server that no longer answers (`texte`): which data are in place, and
// that the program ends it as soon as the server answers. Also the notice for the next login.
QString messageInterrompue(const QString& texte, Cote cote, bool retour);
// Follows `messageDefaite` when the data from before are back without the triggers and event
// the baseline makes (`raison`): read-only stays, a new restore and the way back stay open.
QString messageSansSocle(const QString& raison);
// A failure that is root's connection lost.
bool estConnexionPerdue(const std::exception& e);

// The base tables of `base`, by name.
QStringList tablesDe(ConnexionSql& root, const QString& base);
// What a database holds besides base tables (views, sequences, routines, triggers, events),
// each as "vue « nom »"…; read on information_schema alone.
QStringList objetsEtrangers(ConnexionSql& root, const QString& base);
// The shop's tables: those that the migration files of `dossier` (by default the
// installation's) create, in lower case and sorted (`socleSeul`: the baseline's alone). The one
// list of them; the schema's own test holds it equal to what the server makes of the files.
QStringList tablesDuSchema(bool socleSeul);
QStringList tablesDuSchema(const QString& dossier, bool socleSeul);
// The numbers of the installation's migration files, in order (1 the baseline): the schema
// versions this program knows are 1 to the last of them, and a restore's catch-up runs them all.
QList<qint64> versionsDuSchema();

// The rows that sessions changed in `base` so far, by the server's table statistics (turned
// on here when they were off: the count then starts now).
qint64 lignesModifiees(ConnexionSql& root, const QString& base);
// The restore's exclusion (one restore at a time, whatever process runs it): the row of the
// table `restauration` of `SauvegardeService::baseVerrous`, a database that no account but root
// reaches, locked FOR UPDATE in a transaction left open on `connexion`. No grant a station or
// the pairing account holds reaches it (a named lock, GET_LOCK, is open to every account). The
// connection runs nothing else until it gives the lock back (ROLLBACK) or closes (the server
// gives it back with the connection, also when the process dies). Makes the database and its
// row when absent. True when taken; false when another session holds it (a restore under way).
bool prendreVerrouRestauration(ConnexionSql& connexion);
// The throwaway accounts (`prefixe` then letters and digits) that a stopped restore left.
void supprimerComptesRestes(ConnexionSql& root, const QString& prefixe);

// A database name that the server's data folder holds as something else than a folder (a
// plain file copied or made there by hand): the server then neither makes nor drops that
// database ("database exists" to CREATE, nothing to DROP). The refusal names the entry to
// remove, by the server's data folder (`@@datadir`).
QString messageEntreeALaPlace(const QString& chemin);
// The first of `bases` whose place in the data folder such an entry takes, looked at on this
// PC's files (the restore runs on the server's PC): its refusal, none when there is none or
// when the data folder cannot be read from here (`creerBase` then tells it).
std::optional<QString> entreeALaPlaceDeBase(ConnexionSql& root, const QStringList& bases);
// CREATE DATABASE `nom` (IF NOT EXISTS when `siAbsente`) followed by `options`. A name that
// the server says exists yet does not list, or still does not list after the statement, is
// refused with `messageEntreeALaPlace`; any other failure throws.
[[nodiscard]] std::optional<QString> creerBase(ConnexionSql& root, const QString& nom, bool siAbsente = false,
                                               const QString& options = {});

// Finds the first DATA DIRECTORY or INDEX DIRECTORY clause of a file (a table's files outside
// the server's data folder) as the server's reader sees the text: words inside quotes and
// comments do not count, the content of executable comments ("/*!", "/*M!") does. Fed the
// file's bytes in order, in pieces of any size (the restore feeds it each piece before the
// load's client gets it, so that no statement holding the clause ever reaches the client).
class LecteurClauseDossier {
public:
    // The clause's line once found (from then on, every call answers it); none so far.
    std::optional<qint64> lire(QByteArrayView octets);
    // At the end of the file, where a last word ends.
    std::optional<qint64> finir();

private:
    enum class Etat {
        code, chaine, identifiant, commentaireLigne, commentaire, commentaireEtoile,
        barre, barreEtoile, barreEtoileM, tiret, tiretTiret, etoileExecutable
    };
    bool _finirMot();

    Etat etat_ = Etat::code;
    char guillemet_ = 0;           // the quote that closes the string or name under way
    bool echappe_ = false;         // the previous character of a string was a backslash
    bool executable_ = false;      // inside "/*! … */"
    bool versionAttendue_ = false; // just after "/*!": its digits are no word
    qint64 ligne_ = 1;             // the line at the start of the next piece
    // The word being read, upper case, of which only the first ten letters are kept (the
    // longest word looked for has nine); `longueur_` stops counting past ten.
    std::array<char, 10> mot_{};
    int longueur_ = 0;
    bool apresDataOuIndex_ = false; // the last whole word was DATA or INDEX
    std::optional<qint64> trouvee_;
};
// The same over a whole file; none when it has none.
std::optional<qint64> ligneClauseDossier(const QString& chemin); // throws Erreur when unreadable

// The French text of a stopped load, from the client's own words (which go to the log).
QString raisonChargement(const QString& erreurs, int code, int signalFin);
// Whether a migration file that the client ran failed for a reason that may pass: the server
// lost or unreachable (the client's own errors), the connection or statement ended, a lock
// waited for too long, the client not run to its end (no server error in `erreurs`). Any other
// server error is the file failing on these data: every try would fail the same.
bool echecPassager(const QString& erreurs);
// "la migration v3 a échoué sur ces données (erreur 1062, ligne 4)", from the client's words;
// "a été interrompue" for a failure that may pass.
QString raisonMigration(qint64 version, const QString& erreurs);
// The French text of a failure met by the restore's own statements: a server that no longer
// answers is said so, never in the connector's words (which go to the log).
QString texteEchec(const std::exception& e);

} // namespace restauration

// What the steps of one restore, or of one way back to the previous data, pass on from the
// preparation to the end. Members end in reverse order: read-only lifted (unless kept), then
// the restore's lock given back, then root's connection closed.
struct SauvegardeService::Restauration {
    // Made and ended beside the lock's guard (sauvegarde_service_restauration.cpp).
    Restauration(const SessionAuth& qui, QString motDePasse, restauration::Journal depart);
    ~Restauration();
    Restauration(const Restauration&) = delete;
    Restauration& operator=(const Restauration&) = delete;

    const SessionAuth& acteur;
    QString motDePasseRoot;
    restauration::Journal journal; // its `source`: the database whose tables come in
    std::unique_ptr<ConnexionMariaDb> root;
    std::unique_ptr<GardeRestauration> garde;
    QString sessionVerrou;           // the session that holds the restore's lock for it
    std::optional<restauration::LectureSeule> lecture;
    bool journalEcrit = false;       // this restore wrote the journal (one an earlier one left stays)
    QStringList basesCreees;         // made by this restore, dropped when it stops before the swap
    qint64 ecrituresAvant = 0;       // the stations' changed rows when the restore began
    QStringList chargees;            // the tables that came in, as the check found them
    bool tablesVerrouillees = false; // the shop's tables locked by root
    bool declencheursOtes = false;   // the shop's triggers dropped, the tables not swapped yet
    std::future<void> reference;     // the reference schema, built while the file loads
    bool renouee = false;            // root's connection made again once after it was lost
    std::optional<restauration::Journal> journalLaisse; // an undone swap's journal found at the start
    bool avisTrouve = false;         // a notice for the next login was there once the recovery ran
};
