#pragma once

#include "core/sql/connexion_mariadb.h"

#include <QDateTime>
#include <QString>

#include <exception>

class CredentialsService;
class DatabaseService;
struct SessionAuth;

// What a redemption answers: the password on success, else the message to show.
struct PairingResult {
    bool success = false;
    QString motDePasse;
    QString message;
};

// One-time pairing codes, the older way for a new PC to obtain the password of the shop's
// account `tarmelon_user`, kept for stations that do not offer access requests.
//
// The generating station (one that holds the password) stores in `pairing_codes` the
// password encrypted under a code of 8 characters, valid for 10 minutes; only the code's
// hash is stored. The new PC redeems it through the restricted account `tarmelon_pairing`
// (password: the setting `mot_de_passe_jumelage` of config/installation.ini, read at each
// use), on a connection of its own made by `ConnexionMariaDb::ouvrir`, so with TLS, the
// login-method restriction and the shop's authority when this PC holds it.
//
// Synchronous: screens call it through lancerTache. No password and no code is ever logged.
class PairingService {
public:
    static constexpr int droitJumelage = 907;
    static constexpr int dureeValiditeSecondes = 600;
    static constexpr int longueurCode = 8;
    static constexpr int delaiConnexionSecondes = 8; // handshake and login of a redemption
    // The characters of a code: no 0, 1, I or O.
    static inline const QString alphabet = QStringLiteral("23456789ABCDEFGHJKLMNPQRSTUVWXYZ");
    static inline const QString compteJumelage = QStringLiteral("tarmelon_pairing");
    static inline const QString cleReglageJumelage = QStringLiteral("mot_de_passe_jumelage");
    // What a new PC shows when the server refuses the restricted account's login (error 1045):
    // the account changed its own password, which the server PC's program puts back within a
    // few minutes (GardeCompteJumelage), as does a restart of the server.
    static inline const QString messageCompteChange = QStringLiteral(
        "Le compte de jumelage du serveur a changé : réessayez dans quelques minutes ou relancez le serveur.");
    static constexpr unsigned int erreurConnexionRefusee = 1045; // ER_ACCESS_DENIED_ERROR
    // Whether `e` is the server's refusal of a login (error 1045).
    static bool connexionRefusee(const std::exception& e);

    explicit PairingService(DatabaseService& db);
    virtual ~PairingService();

    // A new code for the password kept in `credentials`, through the data layer. Refused
    // without code 907 of the acting session, before anything is read or written (the code
    // hands out the database password), and without it on the acting account's row, read
    // first in the transaction that stores the code (AidesDonnees::autoriseEnBase). Throws Erreur: the refusal, "Mot de passe local
    // introuvable sur ce poste", or the database's failure.
    QString genererCode(const SessionAuth& session, CredentialsService& credentials);

    // Redeems `code` (trimmed, upper-cased) at the server `hote`. Never throws; a login that
    // the server refuses answers `messageCompteChange`.
    PairingResult recupererMotDePasse(const QString& hote, const QString& code);

    // The restricted account's password from config/installation.ini; empty when absent.
    static QString motDePasseCompteJumelage();

    // A connection of the restricted account to `hote` on `port`, as pairing codes and access
    // requests open it: database `tarmelon`, the password of `motDePasseCompteJumelage`, the
    // shop's authority when installed, `delaiConnexion` seconds to log in and `delaiRequete`
    // per statement.
    static ParametresConnexion parametresCompteJumelage(const QString& hote, unsigned int port, int delaiConnexion,
                                                        int delaiRequete);

    // The parts of a code, as every version computes them: the hex SHA-256 of its UTF-8
    // bytes, and the AES-256 key (the same digest's 32 bytes).
    static QString hashCode(const QString& code);
    static QByteArray cleDepuisCode(const QString& code);
    static QString genererCodeAleatoire();
    static QString formatDateTime(const QDateTime& moment); // "yyyy-MM-dd HH:mm:ss"

protected:
    // The restricted account's connection to `hote`: the service's port, database
    // `tarmelon`, the shop's authority when installed, 8 s to log in.
    virtual ParametresConnexion parametresJumelage(const QString& hote) const;

private:
    PairingResult recuperer(const QString& hote, const QString& code);

    DatabaseService& db_;
};
