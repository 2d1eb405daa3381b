#pragma once

#include "core/sql/connexion_sql.h"

#include <memory>

struct st_mysql;

// How to reach the shop's server.
struct ParametresConnexion {
    QString hote = QStringLiteral("127.0.0.1");
    unsigned int port = 3307;
    QString utilisateur = QStringLiteral("tarmelon_user");
    QString motDePasse;
    QString base = QStringLiteral("tarmelon");
    // The shop's certificate authority: when set, the server's certificate must be signed
    // by it. TLS is required either way.
    QString fichierAutorite;
    int delaiConnexionSecondes = 5; // TCP, TLS and login
    int delaiRequeteSecondes = 10;  // one statement
};

// One MariaDB connection over Connector/C. Every statement runs as a server-side
// prepared statement, its `:name` parameters bound as positional parameters, and every
// value is read back as text. Not thread-safe: one caller at a time.
class ConnexionMariaDb final : public ConnexionSql {
public:
    // Connects and logs in; throws ErreurBd (code 1045 when the account is refused).
    static std::unique_ptr<ConnexionMariaDb> ouvrir(const ParametresConnexion& parametres);
    ~ConnexionMariaDb() override;

    ResultatSql execute(const QString& sql, const ParametresSql& params = {}) override;
    void close() override;
    bool ouverte() const { return mysql_ != nullptr; }

    ConnexionMariaDb(const ConnexionMariaDb&) = delete;
    ConnexionMariaDb& operator=(const ConnexionMariaDb&) = delete;

private:
    explicit ConnexionMariaDb(st_mysql* mysql) : mysql_(mysql) {}
    ResultatSql executerTexte(const QByteArray& sql); // statements without parameters that cannot be prepared

    st_mysql* mysql_;
};
