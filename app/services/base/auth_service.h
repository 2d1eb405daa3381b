#pragma once

#include "core/data/nav_group.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <optional>

class DatabaseService;
class LigneSql;

// The logged-in user of this PC, as one consistent copy.
struct SessionAuth {
    std::optional<int> userId;          // none: nobody is logged in
    std::optional<QString> boutiqueNom; // the shop's name, kept after logout
    std::optional<QString> role;        // role text ("super_admin", "admin", "gerant"…)
    QString nom;                        // kept after logout
    QString prenom;                     // kept after logout
    std::optional<int> caisseId;        // the user's cash desk
    std::optional<QString> caisseNom;
    QList<int> permissions;             // own list of codes; empty: the role's defaults
    bool doitChangerMdp = false;        // must choose a password before going on

    bool operator==(const SessionAuth&) const = default;

    // Rights (see Droits): groups 0 and 13 are open to everybody.
    bool hasAccess(int groupe) const;
    bool hasSousAccess(int code) const;
    // The role's name for display; empty without role.
    QString roleLabel() const;
    // First name and name joined by one space, empty parts left out.
    QString userNomComplet() const;
    // The role and own list for the navigation, with the shop's cash-desk mode.
    ProfilNavigation profilNavigation(bool modeVenteCaisse) const;

    // Takes the role and own list of an account's row (columns `role` and `permissions`) as
    // the login reads them: no role reads "caissier", and an empty or unreadable list leaves
    // the role's defaults in force.
    void lireDroits(const LigneSql& ligne);
};

// What a login or a password change answers: success, and the message to show.
struct ResultatAuth {
    bool success = false;
    QString message;
};

// Who is logged in on this PC: login with lock-out, the session kept in the preferences,
// logout, rights and password changes.
//
// One instance lives for the whole run. The operations are synchronous and reach the
// database: screens call them off the GUI thread. The session can be read from any thread;
// `changed` tells the views when it moves (it may be emitted from the calling thread).
//
// Lock-out: five wrong passwords in a row lock the account for 15 minutes. The counter and
// the lock end live in the account's row, are changed by relative updates and are compared
// with the database server's clock, so that every PC of the shop shares them.
class AuthService : public QObject {
    Q_OBJECT

public:
    explicit AuthService(DatabaseService& db, QObject* parent = nullptr);
    AuthService();
    ~AuthService() override;

    // The marker that the installation stores in utilisateurs.mot_de_passe for its first
    // administrator, instead of a hash.
    static QString sentinelle() { return QStringLiteral("$2y$10$kwofrandzel"); }
    // The only password accepted for an account that holds the marker: the setting
    // "mot_de_passe_admin_initial" of config/installation.ini below the installation root,
    // "vwqtz" when the setting is absent.
    static QString motDePasseAdminInitial();
    static QString fichierReglagesInstallation();
    // What a login answers when the database could not be reached or the session not stored.
    static QString messageBaseInaccessible() { return QStringLiteral("Base de données inaccessible"); }

    static constexpr int tentativesAvantVerrou = 5;
    static constexpr int dureeVerrouSecondes = 900;

    // Checks the login and the password. Never throws.
    ResultatAuth connecter(const QString& login, const QString& motDePasse);

    // Resumes the session saved in the preferences at the last login. The saved user id is
    // only a hint: the account is read again and kept only when it exists and is active; it
    // then gives the role, rights and cash desk. Otherwise the session ends; while the database
    // cannot be reached, nobody is logged in. Always tells the listeners.
    void chargerSession();

    // Ends the session (the shop's name and the user's names stay for the login screen).
    // The session in memory always ends; false when the preferences still hold it (the file
    // could not be written), so that the user is told it may resume at the next start.
    bool deconnecter();

    // The shop's name was saved in the settings: the session and the preferences take it, and
    // the listeners are told when it changed (the bars show it without a new login). An empty
    // name reads as the product's name, as at login. Touches the preferences file: call it off
    // the GUI thread. Never throws; a preferences file that cannot be written goes to the log.
    void majBoutiqueNom(const QString& nom);

    // Password changes of the logged-in user. Never throw.
    ResultatAuth changerMotDePasse(const QString& actuel, const QString& nouveau);
    ResultatAuth forcerChangementMdp(const QString& nouveau);

    // The session, each read under the lock.
    SessionAuth session() const;
    std::optional<int> userId() const;
    std::optional<QString> boutiqueNom() const;
    std::optional<QString> role() const;
    QString nom() const;
    QString prenom() const;
    std::optional<int> caisseId() const;
    std::optional<QString> caisseNom() const;
    QList<int> permissions() const;
    bool doitChangerMdp() const;
    QString userNomComplet() const;

    bool hasAccess(int groupe) const;
    bool hasSousAccess(int code) const;
    QString roleLabel() const;
    ProfilNavigation profilNavigation(bool modeVenteCaisse) const;

Q_SIGNALS:
    void changed();

private:
    bool _verifierMdp(const QString& motDePasse, const QString& stocke) const;

    void appliquer(const SessionAuth& session);
    template <class Modification>
    void modifier(Modification&& modification);

    DatabaseService& db_;
    mutable QReadWriteLock verrou_;
    SessionAuth session_;
};
