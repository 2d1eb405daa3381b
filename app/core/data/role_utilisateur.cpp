/*
 * Converts roles between enum value, stored name and display label, with every function reading
 * the same table so that the three cannot drift apart.
 */
#include "core/data/role_utilisateur.h"

namespace {

struct DefinitionRole {
    RoleUtilisateur role;
    const char* nom;
    const char* libelle;
};

// Row order is the display order given by tousLesRoles. A new enum value needs a row here, and the
// cashier must remain at index 2, which definition uses as its fallback.
constexpr DefinitionRole definitionsRoles[] = {
    {RoleUtilisateur::admin, "admin", "Administrateur"},
    {RoleUtilisateur::gerant, "gerant", "Gérant"},
    {RoleUtilisateur::caissier, "caissier", "Caissier"},
    {RoleUtilisateur::comptable, "comptable", "Comptable"},
    {RoleUtilisateur::vendeur, "vendeur", "Vendeur"},
};

const DefinitionRole& definition(RoleUtilisateur role)
{
    for (const auto& d : definitionsRoles)
        if (d.role == role) return d;
    return definitionsRoles[2]; // not reached: every value is listed
}

} // namespace

QList<RoleUtilisateur> tousLesRoles()
{
    QList<RoleUtilisateur> roles;
    for (const auto& d : definitionsRoles) roles.append(d.role);
    return roles;
}

QString nomRole(RoleUtilisateur role)
{
    return QString::fromLatin1(definition(role).nom);
}

std::optional<RoleUtilisateur> roleDepuisNom(const QString& nom)
{
    // Case counts: "Admin" gives none, so Droits lowers the text before calling.
    for (const auto& d : definitionsRoles)
        if (nom == QLatin1String(d.nom)) return d.role;
    return std::nullopt;
}

RoleUtilisateur roleDepuisNomOuCaissier(const QString& nom)
{
    return roleDepuisNom(nom).value_or(RoleUtilisateur::caissier);
}

QString libelleRole(RoleUtilisateur role)
{
    return QString::fromUtf8(definition(role).libelle);
}
