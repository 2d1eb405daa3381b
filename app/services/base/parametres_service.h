#pragma once

#include "models/banque.h"
#include "models/caisse.h"
#include "models/compte_bancaire.h"
#include "models/config_cave.h"
#include "models/poste_travail.h"
#include "models/utilisateur.h"
#include "services/base/aides_donnees.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The shop settings (the `boutiques` row with id 1), cash desks, work stations, users,
// banks and bank accounts. Holds only the data connection it was built with. A failed read
// throws (getConfig); the writes answer true or false (or throw as said below); failures go
// to the debug output.
class ParametresService {
public:
    explicit ParametresService(DatabaseService& db = DatabaseService::instance());

    // --- shop settings ---

    // The settings row, or the empty configuration when it is missing. A failed read throws
    // (AidesDonnees::lire), as every read of this service, so that a screen never shows (and
    // later saves) the defaults in place of the real row.
    ConfigCave getConfig();
    // Writes every field but the logo to the row with id 1; false on failure or when that
    // row does not exist.
    bool sauvegarderConfig(const ConfigCave& config);
    // The same write, saying why it failed: none once stored, the message naming the field
    // when the server refused a value of one of its columns, the text of a failure worded for
    // the user (ErreurBd::messagePourUtilisateur: a restore in progress, a lost connection),
    // an empty text for any other failure.
    std::optional<QString> enregistrerConfig(const ConfigCave& config);

    // Largest logo accepted, in bytes.
    static constexpr qsizetype tailleMaxLogo = 2'097'152;
    // Stores the image as the shop logo and returns its Base64 text; none on failure, for
    // an empty image or one over tailleMaxLogo. The file name is not used.
    std::optional<QString> uploadLogo(const QByteArray& image, const QString& nomFichier = {});
    // Clears both logo columns. Never deletes a file.
    bool supprimerLogo();

    // Host name of the PC that runs the off-site backups; none when unset or unreadable.
    std::optional<QString> getPosteMaitreSauvegarde();
    bool definirPosteMaitreSauvegarde(const QString& nomHote);

    // --- cash desks and work stations ---
    //
    // The writes of the desks, stations, users, banks and accounts answer false on a failure,
    // but throw one worded for the user (ErreurBd::messagePourUtilisateur: a restore in
    // progress, a value too long, a lost connection, a lock wait or a deadlock) so that the
    // screen shows its text; a deletion by id that finds no row throws LigneDisparue.

    QList<Caisse> getCaisses(bool activesSeulement = false);
    // An update (id not 0) of a desk that no longer exists answers false, as does the switch:
    // another station may have removed it meanwhile.
    bool sauvegarderCaisse(const Caisse& caisse);
    bool toggleActifCaisse(int id, bool actif);

    // Stations by name, of `type` only when given, active ones only when asked.
    QList<PosteTravail> getPostesTravail(bool activesSeulement = false,
                                         const std::optional<QString>& type = std::nullopt);
    // Inserts when id is 0 (with its type), else updates name and switch: a station
    // keeps its type. An update or a switch of a station that no longer exists answers false.
    bool sauvegarderPosteTravail(const PosteTravail& poste);
    bool toggleActifPosteTravail(int id, bool actif);
    // A station gone already: LigneDisparue("Ce poste n'existe plus.").
    bool supprimerPosteTravail(int id);

    // --- users ---

    // Shortest password accepted (spaces at both ends not counted).
    static constexpr int longueurMinMotDePasse = 6;
    // The codes of the user writes.
    static constexpr int codeNouvelUtilisateur = 914;
    static constexpr int codeModifierUtilisateur = 915;
    static constexpr int codeSupprimerUtilisateur = 916;

    // Every user but the installation's own account (role "super_admin", in any case), by
    // name then first name; a user without role is listed.
    QList<Utilisateur> getUtilisateurs();

    // A user offered by the login screen: the login, and the label it is shown by (first name
    // and name, or the login when both are empty).
    struct UtilisateurConnexion {
        QString login;
        QString nom;
        bool operator==(const UtilisateurConnexion&) const = default;
    };
    // The active ones among the users listed above, in the same order. A failed read throws.
    QList<UtilisateurConnexion> lireUtilisateursConnexion();
    // The writes take the acting session and check its rights themselves: 914 creates, 915
    // edits or switches, 916 deletes, each decided on the acting account's row read in the
    // write's own transaction (AidesDonnees::autoriseEnBase), so an account switched off,
    // deleted or stripped of the code since its login writes nothing. None of them reaches the installation's account, and a
    // deletion never reaches an "admin" row (roles compared in any case); a row that is not
    // there, or out of reach, answers false.
    //
    // Inserts (id 0; a password is then required) or updates a user. The password is taken
    // trimmed, both for its length and its hash: a non-empty one replaces the stored hash,
    // none or an empty one keeps it. False on failure, for a login already taken, or a
    // password too short or over 72 bytes.
    bool sauvegarderUtilisateur(const SessionAuth& acteur, const Utilisateur& utilisateur,
                                const std::optional<QString>& motDePasse = std::nullopt);
    bool toggleActifUtilisateur(const SessionAuth& acteur, int id, bool actif);
    bool supprimerUtilisateur(const SessionAuth& acteur, int id);

    // --- banks and accounts ---

    QList<Banque> getBanques();
    // Inserts (id 0) or renames. An update that finds no row (the bank was deleted meanwhile)
    // is a failure, as for an account.
    bool sauvegarderBanque(const Banque& banque);
    // Deletes the bank with its accounts, all or nothing. A bank gone already:
    // LigneDisparue("Cette banque n'existe plus."), nothing deleted.
    bool supprimerBanque(int id);

    // The accounts of every bank (inactive ones included), by bank then title.
    QList<CompteBancaire> getComptesBancaires();
    bool sauvegarderCompteBancaire(const CompteBancaire& compte);
    // An account gone already: LigneDisparue("Ce compte bancaire n'existe plus.").
    bool supprimerCompteBancaire(int id);

private:
    // Runs one write; false (with a debug line) on failure, or when `ligneRequise` and no
    // row matched. With `transmettre`, a failure worded for the user (ErreurBd::
    // messagePourUtilisateur) is thrown to the caller instead, whose screen shows it.
    bool _ecrire(const char* operation, AidesDonnees::IssueInconnue inconnue, const QString& sql,
                 const ParametresSql& params, bool ligneRequise = false);
    // Deletes the row `id` by `sql` (":id"); a statement that matched no row throws
    // LigneDisparue(siDisparue). A failure worded for the user is thrown as well.
    bool _supprimer(const char* operation, const QString& sql, int id, const QString& siDisparue);
    template <class T>
    QList<T> _lister(const char* operation, const QString& sql, const ParametresSql& params = {});

    DatabaseService& db_;
};
