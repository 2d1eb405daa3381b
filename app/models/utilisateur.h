#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "core/data/role_utilisateur.h"
#include "core/sql/resultat_sql.h"

class QJsonValue;

// A user account (table utilisateurs). The lock-out columns belong to the session service.
struct Utilisateur {
    int id = 0;                               // 0 = not yet saved
    QString nom;
    QString prenom;
    QString login;
    RoleUtilisateur role = RoleUtilisateur::caissier;
    std::optional<int> caisseId;              // cash desk the user works at
    bool actif = true;
    std::optional<QDateTime> derniereConnexion;
    QList<int> permissions;                   // permission codes

    bool operator==(const Utilisateur&) const = default;

    // From a utilisateurs row. Throws Erreur when `id` is not a whole number.
    static Utilisateur fromJson(const LigneSql& ligne);

    // Permission codes from a stored value: a JSON list (its elements read as whole
    // numbers, negative or unreadable ones dropped); anything else gives an empty list.
    static QList<int> lirePermissions(const ValeurTexte& valeur);
    static QList<int> lirePermissions(const QJsonValue& valeur);

    // Compact JSON list of the permission codes ("[]" when none).
    QString permissionsJson() const;

    // "Prénom Nom", trimmed.
    QString nomComplet() const;
    // First letter of the first name and of the name, upper case; "?" when both are empty.
    QString initiales() const;
};
