#pragma once

#include <QList>
#include <QString>

#include <optional>

// Role of a user account, stored in utilisateurs.role by its name. The built-in
// super-administrator ("super_admin") has no value here.
enum class RoleUtilisateur {
    admin,
    gerant,
    caissier,
    comptable,
    vendeur,
};

// Every role, in display order.
QList<RoleUtilisateur> tousLesRoles();

// Name stored in the database ("admin", "gerant", …).
QString nomRole(RoleUtilisateur role);

// The role whose name is exactly `nom`; none for any other text (including "super_admin").
std::optional<RoleUtilisateur> roleDepuisNom(const QString& nom);

// The role whose name is exactly `nom`; `caissier` for any other text.
RoleUtilisateur roleDepuisNomOuCaissier(const QString& nom);

// Label shown to the user ("Administrateur", "Gérant", …).
QString libelleRole(RoleUtilisateur role);
