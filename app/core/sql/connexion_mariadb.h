#pragma once

#include "core/sql/connexion_sql.h"

#include <QDeadlineTimer>
#include <QStringList>

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct st_mysql;
struct st_mysql_stmt;

// How to reach the shop's server.
struct ParametresConnexion {
    QString hote = QStringLiteral("127.0.0.1");
    unsigned int port = 3307;
    QString utilisateur = QStringLiteral("tarmelon_user");
    QString motDePasse;
    QString base = QStringLiteral("tarmelon");
    // The shop's certificate authority: when set, the server's certificate must be signed
    // by it and name the shop's server (`nomServeur`), at whatever address the server is
    // reached. TLS is required either way: without the authority the certificate the server
    // shows is pinned for the login, and checked against the servers this PC knows
    // (`fichierServeursConnus`, when set) or against `empreinteExigee`.
    QString fichierAutorite;
    QString nomServeur = QStringLiteral("serveur.tarmelon");
    QString fichierServeursConnus; // see ServeursConnus; empty: nothing kept
    QByteArray empreinteExigee;    // SHA-1 in hexadecimal; empty: any certificate
    int delaiConnexionSecondes = 5; // the whole connection: identity check, TCP, TLS and login
    // One statement; a lock wait on the server ends 2 s before it (innodb_lock_wait_timeout).
    // 0: no limit of ours, and the server's lock wait.
    int delaiRequeteSecondes = 10;
};

// One MariaDB connection over Connector/C. Every statement runs as a server-side
// prepared statement, its `:name` parameters bound as positional parameters, and every
// value is read back as text. Not thread-safe: one caller at a time.
//
// Prepared statements are kept, keyed by their text, and executed again the next time
// the same text comes (the most recently used `tailleCache` of them): a statement costs one
// round trip instead of two. They live as long as the connection; a new connection starts
// with none.
class ConnexionMariaDb final : public ConnexionSql {
public:
    // Connects and logs in; throws ErreurBd (code 1045 when the account is refused). Only the
    // native and ed25519 login methods are allowed, so the password never travels readable.
    static std::unique_ptr<ConnexionMariaDb> ouvrir(const ParametresConnexion& parametres);
    ~ConnexionMariaDb() override;

    ResultatSql execute(const QString& sql, const ParametresSql& params = {}) override;
    void close() override;
    bool ouverte() const { return mysql_ != nullptr; }
    // From now on, each wait for the server ends at `limite` at the latest, whatever the
    // connection's own limit: statements that must be done by a deadline shared with the
    // connection itself. Throws ErreurBd (nature Inaccessible) when it has passed.
    void limiterAttente(const QDeadlineTimer& limite);

    static constexpr std::size_t tailleCache = 64;
    std::size_t instructionsGardees() const { return cache_.size(); }

    ConnexionMariaDb(const ConnexionMariaDb&) = delete;
    ConnexionMariaDb& operator=(const ConnexionMariaDb&) = delete;

private:
    // A kept statement: its `?` form, the parameter names in marker order, the columns
    // of its result (none for a statement without result set).
    struct Instruction {
        std::string cle; // the statement as given, `:name` form
        st_mysql_stmt* st = nullptr;
        QStringList noms;
        std::shared_ptr<const QStringList> colonnes;
    };

    explicit ConnexionMariaDb(st_mysql* mysql) : mysql_(mysql) {}
    ResultatSql executerTexte(const QByteArray& sql); // statements without parameters that cannot be prepared
    // The kept statement for `sql`, prepared now when absent; none when the statement
    // cannot be prepared and runs as text.
    Instruction* instruction(const QString& sql);
    void oublier(Instruction* instruction); // closes and drops it
    void viderCache();

    st_mysql* mysql_;
    std::list<Instruction> cache_; // most recently used first
    std::unordered_map<std::string, std::list<Instruction>::iterator> index_;
    std::unordered_set<std::string> enTexte_; // statements that the server cannot prepare
};
