#pragma once

#include <QDateTime>
#include <QFileInfoList>
#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ConnexionMariaDb;
class CredentialsService;
namespace restauration {
struct Deplacement;
struct Journal;
struct TextesRefus;
}
class QTimer;
struct SessionAuth;

// Local backups of the shop database, on the PC that serves it: SQL dumps made with the
// server's dump tool into the backups folder of the installation, an automatic dump on a
// schedule (checked every 60 s) and at each logout and exit, manual dumps stamped with the
// minute (the ten newest kept), and the restore of a dump followed by the schema migrations
// that the restored data lacks. It is the one gate to the database tools: a dump and a
// restore never run together, and a request made while either runs is refused with
// `messageOccupe`.
//
// One instance per process. Every operation that reaches a tool, the disk or the database
// is synchronous and runs on a worker thread (`lancerTache`); the 60 s check runs on the
// waiting pool. The state is readable from any thread; `changed` tells the views (from the
// thread that changed it) when a busy flag, the last error or the interval moves.
//
// A failure is answered by the result (none or false) and its message is left in
// `derniereErreur`. Every step is written to the backup log (logs/backup.log, when that
// folder exists); no password is ever written anywhere but into the tool's option file,
// readable by this user alone and removed when the tool has ended.
class SauvegardeService : public QObject {
    Q_OBJECT

public:
    // The database that the tools read and write. The shop's is `tarmelon` on this PC's
    // server (its port in mysql/port of the installation, else the program's own setting);
    // tests give their own.
    struct Cible {
        QString base = QStringLiteral("tarmelon");
        unsigned int port = 0; // 0: the installation's port
        // How long the swap waits for another session's locks on the shop's tables.
        int attenteVerrous = 20; // seconds
    };

    explicit SauvegardeService(CredentialsService& coffre, QObject* parent = nullptr);
    SauvegardeService(CredentialsService& coffre, Cible cible, QObject* parent = nullptr);
    ~SauvegardeService() override; // stops the schedule and waits for a running check

    static const QString messageOccupe; // "Une sauvegarde ou restauration est déjà en cours."
    static const QString nomAuto;       // "tarmelon_auto.sql"
    static const QString nomAutoPrecedent; // "tarmelon_auto_prev.sql"
    // The start of the name of the throwaway account a restore loads its file as.
    static const QString prefixeCompteRestauration; // "tarmelon_restau_"

    // True where the shop's server lives under the installation root (this PC serves the
    // database), false on a station working through a tablet. Looked up at each call.
    bool estDisponibleLocalement() const;

    // Reads the interval from the preferences ("tarmelon_intervalle_local", absent:
    // "horaire"), (re)starts the 60 s schedule and starts one check at once without waiting
    // for it. Called on the thread that owns the service.
    void init();

    // The automatic dump: "tarmelon_auto.sql", the previous one kept as
    // "tarmelon_auto_prev.sql" once the new one is complete. True when it succeeded; refused
    // while the start-up has not found the data whole (an interrupted restore it could not end).
    bool sauvegarderAuto();
    // A manual dump "tarmelon_yyyy-MM-dd_HHmm.sql", then the manual files pruned to ten.
    // The path of the new file, or none (message in `derniereErreur`).
    std::optional<QString> sauvegarderMaintenant();

    // The dump files of the backups folder (".sql" in any case), newest first.
    QFileInfoList listeSauvegardes() const;
    // Deletes every manual file after the tenth newest; the automatic files stay.
    void nettoyerVieilles();
    // Deletes one file; throws Erreur when it exists and cannot be deleted.
    void supprimer(const QString& chemin);
    // Deletes every listed file, the automatic ones included; a file that resists is skipped.
    void supprimerTout();

    // Stores the interval key and uses it from the next check.
    void definirIntervalle(const QString& cle);
    // Only while a dump or a restore runs: the tool is stopped and the operation answers
    // with its cancel message.
    void annuler();

    // The database of the lock that a restore holds from start to end (one restore at a time
    // on the server, whatever process runs it): a row that root alone reaches, so that no
    // station's grant can take it (`restauration::prendreVerrouRestauration`).
    static const QString baseVerrous; // "tarmelon_verrous"

    // Loads a dump file in place of the shop's data, then runs every migration file of the
    // installation (the tables of later versions that the data lack are made empty). Requires code 1205 of `acteur` (checked
    // on the session first, then on the acting account's row read just before the load), the
    // root password of this PC and a file that ends with the dump tool's closing line and
    // names the shop's database in its header.
    //
    // The file never touches the shop's database while it loads: it runs into a database of
    // its own (`baseChargement`) as a throwaway account whose rights stop at that database
    // and at what a dump needs (tables, rows, indexes, keys: no view, routine, trigger or
    // event, no global right), and stops at its first failing statement. What it made is then
    // checked on the server's catalogue alone: base tables only, each a table of the shop by its
    // exact name, InnoDB, neither partitioned nor bound by a CHECK constraint the shop's tables
    // do not have, every table of the baseline there, a schema version this program knows; a
    // file that places a table's files outside the server's data folder (DATA DIRECTORY,
    // INDEX DIRECTORY) is refused, the load stopped before the statement that holds the clause
    // reaches it (the file is read for it in the same pass as it loads); anything else refuses the restore with the names of
    // what was found, and nothing of the file is ever read, called or run as root before.
    // Only then does it take the data's place, in one RENAME TABLE of every table: the shop's
    // tables move to `baseAvant` (the previous data, kept until the next restore and offered
    // by `donneesAvant`), the loaded ones into the shop's database; the schema's triggers and
    // event and the catch-up migrations are then made by the program. The other stations'
    // writes are accepted during the load and kept with the previous data. Every other
    // session's hold on the shop's tables (a statement under way, an open transaction, LOCK
    // TABLES) is waited for with the stations writing on; the server is read-only (error 1290,
    // refused with the restore's message) only from the swap to the last migration. A wait past
    // `Cible::attenteVerrous` stops, nothing changed, naming what holds the tables (the
    // account, address and statement of a station, a till closing, a Kelvo import).
    // Each step is written to a journal (`cheminJournal`) once the one before is durable, so
    // that a crash or a failure at any moment leaves the old data or the new, which the next
    // start finishes or undoes (`reprendreRestaurationInterrompue`): the data swapped stay
    // read-only, the journal kept, until their triggers, event and migrations are made; only
    // then is read-only lifted and the databases the restore leaves dropped (a drop refused is
    // logged and tried again at the next start, the shop writable). A restore first runs that
    // recovery, and is refused, naming it, when it cannot end it.
    // True when the file is in place and every needed migration ran.
    bool restaurer(const SessionAuth& acteur, const QString& chemin);
    // The previous data back in place of the current ones (which become the previous data in
    // turn), by the same swap and the same checks; code 1205 as for a restore.
    bool revenirAuxDonneesAvant(const SessionAuth& acteur);
    // When the previous data kept by the last restore were replaced; none when there are none
    // (or on a PC that does not serve the database). Reads the server: for a worker.
    std::optional<QDateTime> donneesAvant() const;
    // The number of rows that other stations changed between the start of the last restore's
    // load and its swap: they are in the previous data. 0 before any restore.
    qint64 ecrituresPendantRestauration() const;
    // The tables that the last restore's data lacked (a backup of an older version) and that
    // the migrations made empty. Empty before any restore.
    QStringList tablesCreeesParRestauration() const;

    // The database a file loads into, and the one that keeps the previous data.
    QString baseChargement() const; // "<base>_restauration"
    QString baseAvant() const;      // "<base>_avant_restauration"
    // The restore's journal (the step under way), under the installation's server folder.
    static QString cheminJournal();
    // What the start-up found of a restore that never ended, for the next administrator's
    // login: "Une restauration a été interrompue : les données n'ont pas changé." or the new
    // data's date. Read once: the notice is removed as it is read.
    static std::optional<QString> prendreAvisRestauration();
    static QString cheminAvis(); // the notice's file, under the installation's server folder

    // At the program's start on the PC that serves the database (each check runs it, on the
    // waiting pool, until it came to its end: a server down is tried again a minute later),
    // unless a restore holds its lock (`baseVerrous`): a restore stopped by a crash is finished
    // (its swap made: the schema's triggers, event and migrations) or undone (before its
    // swap: the journal erased, then the loading database dropped); a journal that names
    // another database than the shop's loading or previous-data one is ignored; the throwaway
    // accounts and their tools' option files go; read-only is lifted once the data are whole,
    // the notice for the next administrator's login written, and the databases a restore left
    // dropped. False when the data could not be found whole: no automatic dump runs then.
    bool reprendreRestaurationInterrompue();
    // Told each step of a restore as it is reached ("chargement", "verification",
    // "lecture_seule" once read-only is set, "bascule" just before the swap, "socle" just after
    // it, "nettoyage" once the data are whole, "suppression" once the shop is writable and the
    // journal gone, before the databases the swap left are dropped), on the restore's thread;
    // for the tests that stop a restore there.
    void observerEtapes(std::function<void(const QString&)> observateur) { observateurEtapes_ = std::move(observateur); }

    // The state, readable from any thread.
    bool sauvegardeEnCours() const;
    bool restaurationEnCours() const;
    std::optional<QString> derniereErreur() const;
    std::optional<QDateTime> derniereSauvegarde() const;
    QString intervalle() const;

    // The duration of an interval key in seconds; none for "desactive". A key outside the
    // table means one day.
    static std::optional<qint64> dureeIntervalle(const QString& cle);
    // The backups folder of the installation.
    static QString dossier();

    // What the system shows of the backups folder once it refused to be prepared or to take a
    // dump, and the user's message for it (the cause, never "permissions" for a read-only one).
    struct ConstatDossier {
        bool existe = false;
        bool supportLectureSeule = false; // its file system is mounted read-only
        bool autreProprietaire = false;   // it belongs to another account than this program's
        bool ecrivable = true;            // this account may create files in it
    };
    static ConstatDossier constaterDossier(const QString& dossier);
    static QString messageDossierRefuse(const QString& dossier, const ConstatDossier& constat);

    // One run of the schedule's check (the timer's tick); public for the tests.
    void verifierEtSauvegarderSiNecessaire();

signals:
    void changed();

private:
    enum class Occupation { dump, restauration };
    // Test and take one busy flag in one step; false (and the busy message) when either is taken.
    bool _prendre(Occupation occupation);
    // Gives the flag back and sets the last error in one step, so that no other operation
    // starts in between and finds, or clears, the wrong message.
    void _liberer(Occupation occupation, const std::optional<QString>& erreur);
    // Runs one dump into `chemin` (written under a temporary name, renamed on success) with
    // the busy flag already taken; gives the flag back. `automatique`: the replaced file is
    // kept as the previous automatic one.
    std::optional<QString> _dump(const QString& chemin, bool automatique);
    // The timer's tick: the check on the waiting pool, unless the last one still runs.
    void _lancerVerification();
    // Every migration file of the installation as root over the shop's database, once its
    // tables are known to be plain tables: what the data lack, and the schema's triggers and
    // events (`socleSeul`: over the shop's own data put back as they were, said so in the log);
    // the failed file, none when every one ran.
    struct EchecMigration {
        qint64 version = 0;
        bool passager = true; // the server lost, a lock or the statement's time: a later try may pass
        QString raison;       // in French, for a message: the file and the server's error
        // Nothing to do now but try later: the server no longer answered once the file stopped
        // (`raison` then says so), or the client stopped without a server's error or never ran.
        bool serveurPerdu = false;
    };
    std::optional<EchecMigration> _rattraperMigrations(const QString& motDePasseRoot, bool socleSeul = false);
    // One dump of the target database as `utilisateur` into `partiel`, a temporary name that
    // the caller renames once it is complete (0600); the reason of a failure, none on success.
    std::optional<QString> _ecrireDump(const QString& partiel, const QString& utilisateur, const QString& motDePasse,
                                       const std::atomic<bool>& annulation);
    class CompteRestauration;
    class GardeRestauration;
    // A restore and the way back to the previous data, read as steps (each answers the text
    // that ends the restore, none to go on): `restaurer` prepares its file, then both prepare
    // (`_preparer`), the file loads (`_charger`), both check what comes in (`_verifier`), swap
    // (`_basculer`) and finish (`_finir`). What differs between the two (the database that comes
    // in, the swap's moves, the refusal texts) is given to the steps as data.
    struct Restauration; // the state the steps pass on (sauvegarde_service_interne.h)
    using EtapesRestauration = std::function<std::optional<QString>(Restauration&)>;
    // The right on the session, the busy flag and the root password, then `etapes` with the
    // journal naming `source`; a step that throws stops the restore as `_abandonner` does. The
    // busy flag goes back once the server's lock is given back.
    bool _executer(const SessionAuth& acteur, const QString& source, const EtapesRestauration& etapes);
    // The installation's schema files there, root's connection, the right again on the acting
    // account's row, the server's lock, the start-up's recovery (one it cannot end refuses the
    // restore), and the stations' changed rows counted from here.
    std::optional<QString> _preparer(Restauration& r);
    // The file into the loading database, as the throwaway account, the journal at `chargement`.
    std::optional<QString> _charger(Restauration& r, const QString& chemin);
    // What came in, on the catalogue alone (`refus`: the sentences for a file or the previous data).
    std::optional<QString> _verifier(Restauration& r, const restauration::TextesRefus& refus);
    // The wait for the open transactions, read-only and the tables locked, the shop's triggers
    // dropped, then the one RENAME TABLE of `deplacements` (journal `bascule`, then `socle`).
    std::optional<QString> _basculer(Restauration& r, const QList<restauration::Deplacement>& deplacements);
    // Every other session's hold on `tables` (the shop's: statements under way, transactions,
    // LOCK TABLES) waited for, then read-only and the tables locked; the text of a wait past `Cible::attenteVerrous`, the restore given up.
    std::optional<QString> _attendreTables(Restauration& r, const QStringList& tables);
    // After the swap: the previous data dated, triggers, event and migrations (`_finirBascule`),
    // read-only lifted, the journal erased, the restore's databases dropped, the tables the data
    // lacked listed.
    std::optional<QString> _finir(Restauration& r);
    // A restore stopped before its swap: its own journal erased first, then the databases it made
    // dropped (a drop that fails is left to the next start); `message` back.
    QString _abandonner(Restauration& r, const QString& message);
    // A failure met by the swap or what follows it. The side the data are on is read from the
    // swap's mark (on a new connection when root's was lost, once per restore): before the swap,
    // the shop's triggers made again and the restore undone; after it, the swap undone, or none
    // when the connection was made again, for the finish to go on. A server that no longer
    // answers keeps read-only and the journal, and the next check ends the restore.
    std::optional<QString> _echecBascule(Restauration& r, const std::exception& e);
    // A new root connection, read-only's guard and the restore's lock on it, once per restore;
    // false when the server does not answer.
    bool _renouer(Restauration& r);
    // A restore stopped before its swap over data found without their triggers (an undone swap's):
    // the journal and mark that say so written back, read-only kept, for each check to try again.
    void _rendreJournalLaisse(Restauration& r);
    // The notice of a restore that ended well (naming the interrupted one the recovery found).
    QString _avisReussite(const Restauration& r) const;
    // Whether the server answers a new root connection now.
    bool _serveurRepond(const QString& motDePasseRoot) const noexcept;
    // After the swap, here and at the start-up's recovery: the schema's triggers, event and
    // migrations are made, then the previous data are dated. The failed file, none on success;
    // throws on a lost server.
    std::optional<EchecMigration> _finirBascule(ConnexionMariaDb& root, const QString& motDePasseRoot);
    // A swap made whose data cannot be brought to the schema: in one RENAME TABLE the data from
    // before it go back into the shop's database and the previous data's old copy back to
    // theirs (the journal at `bascule` meanwhile, the mark renamed back), then the baseline
    // makes their triggers and event again. None when the data from before are back whole (the
    // journal is the caller's to erase); the baseline's failure otherwise (the journal and
    // mark then say "not swapped": the next start ends it). Throws on a lost server.
    std::optional<EchecMigration> _defaireBascule(ConnexionMariaDb& root, const QString& motDePasseRoot,
                                                  restauration::Journal& journal);
    // `_defaireBascule` within a restore under way, read-only lifted once the data from before
    // are back, the same text for the user and for the next administrator's login.
    QString _revenirApresEchec(Restauration& r, const QString& raison);
    // The databases a restore leaves (the loading one, the side one with the previous data's
    // old copy) dropped, once its journal is erased. Never throws: a drop refused (a file added
    // to the database's folder) is logged and tried again at the next start; the databases left.
    QStringList _nettoyer(ConnexionMariaDb& root);
    // What the start-up found and did, with the restore's lock held: `entiere` false when the
    // data were left read-only (an interrupted restore it could not end); `refus` is the sentence
    // that refuses the next restore (that, or a database it could not drop).
    // `laisse`: a swap undone whose data from before could not get their triggers back (the
    // journal it leaves, which a restore that goes on over it writes back if it stops before its
    // own swap). Throws when the server is lost on the way.
    struct Reprise {
        bool entiere = true;
        std::optional<QString> refus;
        bool laisse = false;
    };
    Reprise _reprendre(ConnexionMariaDb& root, const QString& motDePasseRoot);
    QString _baseEchange() const;
    // Root on this PC's server, on `base`.
    std::unique_ptr<ConnexionMariaDb> _connexionRoot(const QString& motDePasseRoot,
                                                     const QString& base = QStringLiteral("mysql")) const;
    void _definirErreur(const std::optional<QString>& message);
    void _log(const QString& message) const;
    QString _chemin(const QString& nomFichier) const;
    unsigned int _port() const;

    CredentialsService& coffre_;
    Cible cible_;
    mutable QMutex verrou_;
    bool sauvegardeEnCours_ = false;
    bool restaurationEnCours_ = false;
    qint64 ecrituresPendant_ = 0;
    QStringList tablesCreees_;
    bool baseEntiere_ = true; // false when the start-up found an interrupted restore it could not end
    std::optional<QString> derniereErreur_;
    std::optional<QDateTime> derniereSauvegarde_;
    QString intervalle_ = QStringLiteral("horaire");
    std::atomic<bool> annulationDemandee_{false};
    QTimer* minuteur_ = nullptr;
    QFuture<void> verification_;
    std::function<void(const QString&)> observateurEtapes_;
    // The start-up's recovery came to its end (the data whole, or left read-only by a failure
    // that a new try would meet again); until then each check tries again (the server down).
    std::atomic<bool> repriseFaite_{false};
};
