#pragma once

#include "core/sql/resultat_sql.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One expense of the shop: paid out of a till ("caisse") or outside it ("comptable").
struct Depense {
    int id = 0;
    QDateTime date; // the day of the expense
    QString description;
    QString categorie;
    QString beneficiaire;
    QString type = QStringLiteral("caisse");
    double montant = 0; // FCFA
    std::optional<int> cree_par;

    // Throws an Erreur when the row has no whole-number `id`.
    static Depense fromJson(const LigneSql& ligne);

    bool estCaisse() const { return type == QStringLiteral("caisse"); }
};
