#pragma once

#include "core/data/role_utilisateur.h"

#include <QList>
#include <QString>

#include <optional>

// The rights of the users: navigation groups, permission codes, the default rights of each
// role and the labels under which the user editor lists the codes.
//
// A user holds a role (utilisateurs.role) and an own list of codes (utilisateurs.permissions).
// When the own list is empty, the role's default tables below decide; when it holds at least
// one code, it alone decides, for groups and codes alike. Roles are compared in lower case.
class Droits {
public:
    // Navigation groups. 0 is no group; like 13 it is open to everybody.
    static constexpr int groupeAucun = 0;
    static constexpr int groupeVente = 1;
    static constexpr int groupeFournisseur = 2;
    static constexpr int groupeStatistiques = 8;
    static constexpr int groupeParametres = 9;
    static constexpr int groupeStock = 10;
    static constexpr int groupeCaisse = 11;
    static constexpr int groupeDonnees = 12;
    static constexpr int groupeAide = 13;

    // The role text of the installation's own account (no value of RoleUtilisateur).
    static QString roleSuperAdmin() { return QStringLiteral("super_admin"); }
    // Is the role that account's, in any case ("super_admin", "Super_Admin"…)? Every test
    // of a right reserved to it goes through here.
    static bool estSuperAdmin(const QString& role);

    // May a user with this role and this own list open the group / use the code?
    static bool accesGroupe(const QString& role, const QList<int>& permissions, int groupe);
    static bool accesCode(const QString& role, const QList<int>& permissions, int code);

    // Default groups and codes of a role (looked up in lower case); empty for any other text.
    static QList<int> groupesParDefaut(const QString& role);
    static QList<int> codesParDefaut(const QString& role);

    // The administrators: "admin", "administrateur" or "super_admin", in any case. Only they
    // declass a client's credit note.
    static bool estAdministrateur(const QString& role);

    // Who may delete an expense, in this order: the role "administrateur" or "admin" (any
    // case), anybody when the expense has no recorded creator, else its creator only. A
    // "super_admin" is not among the first: like any other user, it deletes its own.
    static bool peutSupprimerDepense(const QString& role, std::optional<int> userId, std::optional<int> creePar);

    // The role's name for display: "Administrateur", "Gérant"…; any other text unchanged.
    static QString libelleRole(const QString& role);

    // The permission codes that belong to a group, in increasing order (statistics and
    // help have none).
    static QList<int> codesDuGroupe(int groupe);
    // Every permission code, by group (sales, suppliers, settings, stock, cash desk, data).
    static QList<int> tousLesCodes();

    // When the user editor offers a code.
    enum class Offre {
        toujours,
        sansModeVenteCaisse, // only when the shop does not work with sale stations
        avecModeVenteCaisse, // only when it does
    };

    // A code as the user editor lists it. `parent` is the code it refines (0 for none):
    // the editor ticks the parent with it.
    struct LibellePermission {
        int code = 0;
        QString libelle;
        int parent = 0;
        Offre offre = Offre::toujours;
    };

    // The editor's list, in display order: each code followed by its finer rights. The codes
    // 103 and 1204 have no label and are not listed.
    static const QList<LibellePermission>& libellesPermissions();
    // The label of one code; empty when it has none.
    static QString libellePermission(int code);

    // One module of the user editor: a navigation group whose number is stored in the own
    // list like a code, with the codes it offers under it.
    struct ModulePermissions {
        int code = 0;
        QString libelle;
        QList<LibellePermission> sousCodes; // in display order; none for statistics
    };
    // The editor's catalogue for the shop's cash-desk mode: the seven modules (sales,
    // suppliers, statistics, settings, stock, cash desk, data), each with the labelled codes
    // offered in that mode: 80 codes in all without the mode, 81 with it.
    static QList<ModulePermissions> modulesPermissions(bool modeVenteCaisse);
    // The own list that the editor proposes for a role, in catalogue order. These are not the
    // run-time defaults of an empty list (codesParDefaut).
    static QList<int> permissionsDefautRole(RoleUtilisateur role, bool modeVenteCaisse);
};
