#pragma once

#include <QString>

#include "core/sql/resultat_sql.h"

// A work station of the shop (table postes_travail): a sale station ("vente") or a
// cashier's computer ("caisse").
struct PosteTravail {
    int id = 0; // 0 = not yet saved
    QString nom;
    QString type = QStringLiteral("vente");
    bool actif = true;

    bool operator==(const PosteTravail&) const = default;

    // "poste de vente" or "poste de caisse".
    QString libelleType() const;

    // From a postes_travail row (a NULL type reads "vente"). Throws Erreur when `id` is not
    // a whole number.
    static PosteTravail fromJson(const LigneSql& ligne);
};
