#pragma once

#include "core/sql/connexion_mariadb.h"
#include "core/sql/connexion_sql.h"
#include "services/lien_tablette/client_tablette.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class Reconnexion;
class StockageSecrets;

// Kind of the last connection failure.
enum class DbEchecType {
    aucun,               // no failure
    identifiantsRefuses, // the server refused the account (MySQL error 1045)
    serveurInjoignable,  // any other failure: unreachable, too slow, refused for another reason
};
QString texteDbEchecType(DbEchecType type); // "DbEchecType.aucun", …

// Doubles every backslash, then every single quote: a text made safe for a single-quoted
// MySQL literal. Statements take named parameters; this is for the rare text that must be
// written into SQL, such as a script handed to the command-line client.
QString sqlEscape(const QString& texte);
// The same text between single quotes, and a name between backquotes (each backquote doubled):
// for the statements that take no parameters (accounts, databases, triggers).
QString sqlLitteral(const QString& texte);
QString sqlIdentifiant(const QString& nom);

// The one data connection of the process.
//
// Every operation on the shared connection passes one lock: operations run one at a time,
// in the order in which they were called, and a failed operation never blocks or fails the
// ones queued behind it. The calls are synchronous: screens run them off the GUI thread
// (see lancerTache). A statement issued through `query` from inside a transaction's
// function is refused; the function must use the connection it receives.
class DatabaseService : public QObject {
    Q_OBJECT

public:
    static DatabaseService& instance();
    // The server's port: TARMELON_BD_PORT when it holds one, else 3307.
    static unsigned int portConfigure();
    // On the PC that serves the database: its server's port, as scripts/serveur_bd.sh keeps it
    // in mysql/port of the installation, else portConfigure().
    static unsigned int portServeurLocal();
    // Root on this PC's server over TCP: 127.0.0.1 on `port`, database `mysql`, the shop's
    // authority when installed.
    static ParametresConnexion parametresRootLocal(const QString& motDePasseRoot, unsigned int port);
    ~DatabaseService() override;

    // Keeps the password (an empty one leaves the kept password unchanged), reads the saved
    // server address and connects. Never throws: the outcome is in connecte(), echec() and
    // identifiantsManquants().
    void init(const QString& motDePasse);

    // One statement under the lock. A statement that the server rejects is not sent again;
    // the caller gets that error. When the connection was found dead before the statement
    // reached the server, the connection is reopened and the statement run once more; when
    // it broke after the statement was sent, only a statement that reads is sent again.
    ResultatSql query(const QString& sql, const ParametresSql& params = {});

    // The same, queued now in call order and run on the data layer's own worker thread.
    QFuture<ResultatSql> queryAsync(const QString& sql, const ParametresSql& params = {});

    // Runs `fn(connexion)` between START TRANSACTION and COMMIT, under the lock as one
    // operation. When `fn` fails or the server refuses the COMMIT: ROLLBACK, then the error
    // is passed on (the ROLLBACK's own error when it fails too). When the connection breaks
    // while the COMMIT is on its way, nobody can tell whether it was recorded: ErreurBd of
    // nature IssueInconnue, never replaced by a later error, and nothing is sent again.
    // Returns what `fn` returns.
    template <class Fn>
    auto transaction(Fn&& fn) -> std::invoke_result_t<Fn&, ConnexionSql&>;

    // Stores a new server address (trimmed) under "server_host" and reconnects to it, under
    // the lock. Throws Erreur when the address cannot be stored: the address in use then
    // stays the one that is stored.
    void configurerHote(const QString& hote);

    // One reconnection try now, under the lock (queued operations wait for it): when not
    // connected, the connection is reopened; when the server still cannot be reached and
    // `rechercher` is set, it is looked for on the PC's private networks (never for a
    // station whose server is itself: 127.0.0.1, localhost, ::1). A try already running is
    // not doubled: the call answers `connecte()` at once. Answers `connecte()` after it.
    bool reessayer(bool rechercher = true);

    // Whether the shop account can log in at `hote` (trimmed): none on success, else the
    // reason. A connection of its own with this service's settings and "SELECT 1", both
    // within 5 s; the state of the service does not change.
    std::optional<QString> testerConnexion(const QString& hote) const;
    static constexpr int delaiTestSecondes = 5;

    // The addresses of the PC's private networks where the server's port accepts a
    // connection, in candidate order (see ReseauLocal).
    QStringList adressesAvecPortOuvert() const;
    // The same on the tablets' port (47308; `portClientTablette()`).
    QStringList tablettesSurLeReseau() const;
    static constexpr unsigned short portTablette = 47308;

    // A connection of its own to the current server for long work (an import in one
    // transaction of its own), outside the lock, owned and closed by the caller; the state
    // of the service does not change. `delaiConnexionSecondes` bounds the whole connection,
    // `delaiLectureSecondes` the wait for each answer (and each send); 0 leaves either to
    // the system. Throws Erreur without a password, ErreurBd when the server refuses it.
    std::unique_ptr<ConnexionSql> nouvelleConnexionDediee(int delaiConnexionSecondes = 0,
                                                          int delaiLectureSecondes = 0) const;

    // --- tablet client mode ---
    // The station works on a paired tablet's data: statements and transactions go to the
    // tablet's client (ClientTablette) under the same lock, a broken link or a time limit
    // marks the tablet lost and starts the one reconnection timer.
    static inline const QString clePreferenceTablette = QStringLiteral("tarmelon_client_tablette");
    static inline const QString cleSecretTablette = QStringLiteral("tarmelon_client_tablette_cle");
    // Stores the pairing (preference and secure store), then under the lock drops the
    // MariaDB connection and any previous tablet, builds the new client and pings it; a
    // tablet that does not answer starts the reconnection timer. Synchronous (a worker).
    // Throws Erreur when the pairing cannot be stored (nothing changes then).
    void activerModeClientTablette(const QString& appareil, const QByteArray& cle, const QString& hote);
    // Forgets the pairing, closes the client and opens the MariaDB connection again with the
    // kept password and the stored server address. Synchronous (a worker).
    void quitterModeClientTablette();
    // The client of the paired tablet, or none. An operation keeps the one it started with
    // (shared ownership): leaving or moving never frees it under a worker.
    std::shared_ptr<ClientTablette> clientTablette() const;

    // State that the screens watch; `changed` tells when it moves.
    bool modeClientTablette() const;
    bool connecte() const { return connecte_; }
    bool identifiantsManquants() const { return identifiantsManquants_; }
    DbEchecType echec() const { return echec_; }
    QString hote() const;
    unsigned int port() const { return port_; }
    bool reconnexionEnCours() const;
    bool rechercheEnCours() const { return rechercheEnCours_; }
    bool minuterieReconnexionActive() const;
    int nombreTicksReconnexion() const;
    // Why the address found by the last search could not be stored (empty when it was):
    // the station works on it, and goes back to the stored one at its next start.
    QString adresseNonEnregistree() const;

    // The text shown for a connection lost under an operation; the driver's own goes to the log.
    static QString messageConnexionPerdue();

Q_SIGNALS:
    void changed();

protected:
    // One instance per process (instance()); tests derive to get fresh ones.
    DatabaseService();

    // The lock. `travail` runs when every operation called before it has ended.
    template <class Travail>
    auto _avecVerrou(Travail&& travail) -> decltype(travail());

    ConnexionSql& _connexionActive(); // under the lock
    void _connecter();                // under the lock, or before any use
    void _fermer();

    virtual ParametresConnexion parametresConnexion() const;
    // The addresses that a search probes (ReseauLocal::candidats over this PC's addresses).
    virtual QStringList _adressesReseauLocal() const;
    // Enters tablet mode from the stored pairing, at start (see init): whether it did.
    bool _ouvrirClientTablette();
    // A tablet that stopped answering: reported once, the timer started.
    void _perteTablette();
    // Where the pairing's key is kept (the PC's secure store) and the tablet's port and time
    // limit; tests point them elsewhere.
    virtual StockageSecrets& stockageSecrets() const;
    virtual quint16 portClientTablette() const;
    virtual int delaiClientTabletteMs() const;
    // The period of the reconnection timer (10 s).
    void definirIntervalleReconnexion(int millisecondes);
    void notifier() { Q_EMIT changed(); }

private:
    quint64 prendreTicket();
    void attendreTour(quint64 ticket);
    void libererTour();
    void refuserSiDansVerrou(const char* operation) const;
    template <class Travail>
    auto executerAvecTicket(quint64 ticket, Travail&& travail) -> decltype(travail());

    ResultatSql executerRequete(const QString& sql, const ParametresSql& params);
    ResultatSql executerSurConnexion(const QString& sql, const ParametresSql& params);
    // The retry of a lost server (`Reconnexion`): started, with the screens told, or stopped.
    void _planifierReconnexion();
    void _arreterReconnexion();
    // A lost connection seen by any operation: closed, the retry started, the screens told.
    void signalerPerte(const ErreurBd& erreur);
    // The same error with the French text of a lost connection (the driver's text logged).
    static ErreurBd enFrancais(const ErreurBd& erreur);
    void commencerTransaction(ConnexionSql*& connexion); // under the lock
    // Under the lock, before a transaction starts: the schema's state of the shop's database
    // (EchecSchema::controler), read on the first transaction of each connection, again once a
    // good state is `intervalleSchemaMs` old, and at every transaction while it refuses; a
    // refusal is thrown as ErreurBd of nature Refus, a lost connection as the ErreurBd it is.
    void controlerSchema(ConnexionSql*& connexion);
    bool _rechercherServeur(); // under the lock; whether connected after it
    // testerConnexion, the server's certificate required to be `empreinteExigee` when set
    // (the server search, without the shop's authority: the server that moved keeps it).
    std::optional<QString> _tester(const QString& hote, const QByteArray& empreinteExigee) const;
    QString motDePasse() const;

    // Tablet mode: `client` failed with `erreur`; a broken link or a time limit of the
    // current client marks the tablet lost (an error of a client already replaced does not).
    void _erreurTablette(const std::shared_ptr<ClientTablette>& client, const ErreurBd& erreur);
    // Makes `nouveau` (or none) the tablet's client with its key; the previous one is closed.
    void _remplacerClientTablette(std::shared_ptr<ClientTablette> nouveau, const QByteArray& cle);
    // The reconnection's steps in tablet mode: a ping of `client`, then the search of the
    // tablet on its port; whether the tablet answers after it.
    bool _retablirTablette(const std::shared_ptr<ClientTablette>& client);
    bool _rechercherTablette(const std::shared_ptr<ClientTablette>& client);

    // lock: tickets handed out in call order, served in the same order
    std::mutex verrouTickets_;
    std::condition_variable tourChange_;
    quint64 prochainTicket_ = 0;
    quint64 ticketServi_ = 0;
    std::mutex verrouFileAsync_;
    QThreadPool fileAsync_;

    std::unique_ptr<ConnexionMariaDb> connexion_;
    QString motDePasse_;
    mutable QMutex verrouHote_; // hote_, motDePasse_ and adresseNonEnregistree_
    QString adresseNonEnregistree_;
    QString hote_ = QStringLiteral("127.0.0.1");
    unsigned int port_ = 3307;

    // The schema's state as last read (under the lock): on which connection (connexionsOuvertes_
    // counts them), the refusal it gave, and until when a good state holds.
    quint64 connexionsOuvertes_ = 0;
    quint64 schemaLuSur_ = 0;
    std::optional<QString> refusSchema_;
    QDeadlineTimer schemaValide_;
    static constexpr int intervalleSchemaMs = 60'000;

    std::atomic<bool> connecte_ = false;
    std::atomic<bool> identifiantsManquants_ = false;
    std::atomic<DbEchecType> echec_ = DbEchecType::aucun;
    std::atomic<bool> rechercheEnCours_ = false;
    Reconnexion* reconnexion_ = nullptr;

    // The paired tablet's client and its key, or none (MySQL mode). An operation takes a copy
    // of the pointer at the start of its turn and works on that client to its end.
    mutable std::mutex verrouClient_;
    std::shared_ptr<ClientTablette> clientTablette_;
    QByteArray cleTablette_;
};

// ---------------------------------------------------------------------------------------

template <class Travail>
auto DatabaseService::executerAvecTicket(quint64 ticket, Travail&& travail) -> decltype(travail())
{
    attendreTour(ticket);
    struct Liberation {
        DatabaseService* service;
        ~Liberation() { service->libererTour(); }
    } liberation{this};
    return travail();
}

template <class Travail>
auto DatabaseService::_avecVerrou(Travail&& travail) -> decltype(travail())
{
    refuserSiDansVerrou("opération");
    return executerAvecTicket(prendreTicket(), std::forward<Travail>(travail));
}

template <class Fn>
auto DatabaseService::transaction(Fn&& fn) -> std::invoke_result_t<Fn&, ConnexionSql&>
{
    using T = std::invoke_result_t<Fn&, ConnexionSql&>;
    refuserSiDansVerrou("transaction");
    return executerAvecTicket(prendreTicket(), [&]() -> T {
        if (const std::shared_ptr<ClientTablette> client = clientTablette()) {
            // Tablet mode: the tablet's own transaction, on the client this turn started with.
            try {
                return client->transaction(fn);
            } catch (const ErreurBd& e) {
                _erreurTablette(client, e);
                throw;
            }
        }
        ConnexionSql* ouverte = nullptr;
        commencerTransaction(ouverte);
        ConnexionSql& connexion = *ouverte;
        const auto annuler = [&] {
            try {
                connexion.execute(QStringLiteral("ROLLBACK"));
            } catch (const ErreurBd& e) {
                signalerPerte(e);
                throw enFrancais(e);
            }
        };
        const auto valider = [&] {
            try {
                connexion.execute(QStringLiteral("COMMIT"));
            } catch (const ErreurBd& e) {
                if (!e.connexionPerdue()) {
                    // Refused by the server: nothing was recorded.
                    annuler();
                    throw;
                }
                // Sent, and the answer lost with the connection: the server may have
                // recorded it. That is what the caller learns, and nothing is sent again.
                signalerPerte(e);
                throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, e.code());
            }
        };
        // Called from the handler of `fn`'s failure: the first failure is what the caller
        // learns, after the ROLLBACK.
        const auto apresEchec = [&] {
            try {
                throw;
            } catch (const ErreurBd& e) {
                if (e.connexionPerdue()) {
                    // The server rolls back the work of a connection that goes away; the
                    // connection is closed, and nothing more is sent on it.
                    signalerPerte(e);
                    throw enFrancais(e);
                }
            } catch (...) {
            }
            const std::exception_ptr premiere = std::current_exception();
            annuler();
            std::rethrow_exception(premiere);
        };
        if constexpr (std::is_void_v<T>) {
            try {
                fn(connexion);
            } catch (...) {
                apresEchec();
            }
            valider();
        } else {
            std::optional<T> valeur;
            try {
                valeur.emplace(fn(connexion));
            } catch (...) {
                apresEchec();
            }
            valider();
            return std::move(*valeur);
        }
    });
}
