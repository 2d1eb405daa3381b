#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

class CredentialsService;
class QTimer;

// On the PC that serves the database: keeps the restricted account `tarmelon_pairing` open to
// new PCs. MariaDB lets every account change its own password, and this account's password
// is on every station (`mot_de_passe_jumelage`): whoever changed it would keep every new PC
// out. A check logs in as the account with the setting's password; when the server refuses
// the login (error 1045), it sets the account's password back to the setting's as root (the
// vault's root password). scripts/serveur_bd.sh does the same at each start of the server.
//
// `init` checks at once, then every `periodeMs`, each check on the waiting pool (a tick while
// the last check runs is skipped). Nothing is shown: each outcome other than an open account
// is a log line, which never carries a password.
class GardeCompteJumelage : public QObject {
public:
    enum class Issue {
        ouvert,  // the account logs in with the setting's password
        retabli, // it did not; its password is the setting's again
        echec,   // nothing could be checked or set: no valid setting, no root password, server silent…
    };

    static constexpr int periodeMs = 3 * 60 * 1000;
    static constexpr int delaiSecondes = 10; // to log in, and per statement

    // `port` 0: this PC's server (DatabaseService::portServeurLocal), looked up at each check.
    explicit GardeCompteJumelage(CredentialsService& coffre, unsigned int port = 0, QObject* parent = nullptr);
    ~GardeCompteJumelage() override; // stops the checks and waits for a running one

    // Starts the checks; called on the thread that owns the object.
    void init();
    // One check, synchronous: run it off the GUI thread.
    Issue verifier();

private:
    void _lancer();

    CredentialsService& coffre_;
    unsigned int port_;
    QTimer* minuteur_ = nullptr;
    QFuture<void> verification_;
};
