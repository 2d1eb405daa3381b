#pragma once

#include <QDateTime>
#include <QFileInfoList>
#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class ConnexionMariaDb;
class CredentialsService;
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
    // "tarmelon_auto_prev.sql" once the new one is complete. True when it succeeded.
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

    // What a restore is told beyond its file.
    struct OptionsRestauration {
        // Restore even though the safety copy of the current data cannot be made: asked only
        // after the user confirmed again (a restore is how a damaged base is recovered).
        bool sansCopieSecurite = false;
    };
    // The safety copy of the data a restore replaces, in the backups folder: a name that the
    // list of backups does not take (not ".sql"), outside the ten-file rotation.
    static const QString nomCopieSecurite; // "tarmelon_avant_restauration.securite"
    static QString cheminCopieSecurite();
    // The server's named lock that a restore holds from start to end (one restore at a time
    // on the server, whatever process runs it).
    static const QString verrouRestauration; // "tarmelon_restauration"

    // Loads a dump file into the shop database, then runs the migration files of the
    // installation above the restored schema version. Requires code 1205 of `acteur` (checked
    // on the session first, then on the acting account's row read just before the load), the
    // root password of this PC and a file that ends with the dump tool's closing line.
    // From the safety copy to the end the server is read-only (`read_only`) for every account
    // but root and the restore's own: other stations' writes are refused, with nothing of them
    // kept, and go through again once it ends. The current data are first dumped to the safety
    // copy; when that fails the restore stops (`copieSecuriteEchouee`) unless `options` says to
    // go on without it. The file runs as a throwaway account that reaches the target database
    // alone and stops at its first failing statement; a load cancelled or failed then puts the
    // safety copy back (the tables the file added dropped) and says so. The migrations run as
    // root. True when the file loaded and every needed migration ran; the safety copy is then
    // removed.
    bool restaurer(const SessionAuth& acteur, const QString& chemin, OptionsRestauration options);
    bool restaurer(const SessionAuth& acteur, const QString& chemin) { return restaurer(acteur, chemin, {}); }
    // True when the last restore stopped, before anything changed, because its safety copy
    // could not be made.
    bool copieSecuriteEchouee() const;
    // A server left read-only by a restore that never ended (a crash of its process) is
    // writable again; left alone while a restore holds `verrouRestauration`. For the waiting
    // pool (`init` runs it once); nothing on a PC that does not serve the database.
    void leverLectureSeuleOrpheline();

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
    // The catch-up migrations as root (`socleSeul`: the baseline alone, for the triggers of
    // data put back as they were); the failed version, none when every one ran.
    std::optional<qint64> _rattraperMigrations(const QString& motDePasseRoot, bool socleSeul = false);
    // One dump of the target database as `utilisateur` into `partiel`, a temporary name that
    // the caller renames once it is complete (0600); the reason of a failure, none on success.
    std::optional<QString> _ecrireDump(const QString& partiel, const QString& utilisateur, const QString& motDePasse,
                                       const std::atomic<bool>& annulation);
    // The safety copy of a restore, as root, in place of the last one once complete; the
    // reason of a failure, none on success.
    std::optional<QString> _ecrireCopieSecurite(const QString& motDePasseRoot);
    class CompteRestauration;
    class GardeRestauration;
    // Puts the safety copy back after a load that did not end well; the reason of a failure.
    std::optional<QString> _remettreCopie(const CompteRestauration& compte, const QString& motDePasseRoot,
                                          const QStringList& tablesAvant);
    QStringList _tables(ConnexionMariaDb& root) const;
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
    bool copieSecuriteEchouee_ = false;
    std::optional<QString> derniereErreur_;
    std::optional<QDateTime> derniereSauvegarde_;
    QString intervalle_ = QStringLiteral("horaire");
    std::atomic<bool> annulationDemandee_{false};
    QTimer* minuteur_ = nullptr;
    QFuture<void> verification_;
    bool lectureSeuleVerifiee_ = false; // the start's check has been launched
};
