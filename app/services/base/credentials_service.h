#pragma once

#include <QString>

#include <optional>

class CopieSecours;
class StockageSecrets;

// The database passwords of this PC: the password of the application's account
// "tarmelon_user" and the MySQL root password. Each is kept twice: in the secure store
// (the main copy) and in the back-up copy (CoffreWindows); whichever copy survives restores
// the other. The installer's one-time file config/db_creds.json is imported by init().
//
// The service keeps nothing but its two stores: any number of instances see the same
// entries. Operations are synchronous and meant to run off the GUI thread (lancerTache).
// No log line ever carries a password.
class CredentialsService {
public:
    static const QString cleUserPwd; // "tarmelon_user_pwd"
    static const QString cleRootPwd; // "tarmelon_root_pwd"

    // This PC's secure store and CoffreWindows. The first construction in the process chooses
    // the secure store, which may take a few seconds: off the GUI thread too.
    CredentialsService();
    CredentialsService(StockageSecrets& stockage, CopieSecours& secours);

    // Imports the installer's file when it is there, then deletes it. Never throws: a failure
    // is logged with "[Credentials] Erreur init: " and the file stays for the next start.
    // The file is only taken when it belongs to the user and nobody else may read it.
    void init();

    // The stored password, or none when neither copy holds one. Brings both copies level.
    std::optional<QString> userPwd();
    std::optional<QString> rootPwd();

    // Throws Erreur("Impossible d'enregistrer le mot de passe sur ce poste") when neither
    // copy could be written.
    void setUserPwd(const QString& motDePasse);

private:
    std::optional<QString> _lire(const QString& cle);
    void _ecrire(const QString& cle, const QString& valeur);
    bool _ecrireStockage(const QString& cle, const QString& valeur);

    StockageSecrets& stockage_;
    CopieSecours& secours_;
};
