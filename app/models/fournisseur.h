#pragma once

#include "core/sql/resultat_sql.h"
#include "core/utils/montant.h"

#include <QList>
#include <QString>

#include <optional>

// A supplier (one row of `fournisseurs`).
struct Fournisseur {
    int id = 0;
    QString nom;
    QString contact; // contact person
    QString telephone;
    QString email;
    QString adresse;
    QString notes;
    double solde_credit = 0; // FCFA the shop owes the supplier (above 0: the shop owes)

    static Fournisseur fromJson(const LigneSql& ligne);
};

// What the shop owes the suppliers that its totals count, at the centime: the balances of
// `fournisseurs` added up, those at 0 or below included; with `seul`, that supplier's alone
// (0 when it is not among them). The suppliers counted are the active ones, the list
// FournisseurService::getData answers: the supplier list, the states tab and "Solde restant
// dû" of the transactions all add up this list, and a deactivated supplier's balance counts
// in none of them (its deactivation confirmed that balance).
Montant soldeFournisseurs(const QList<Fournisseur>& fournisseurs, std::optional<int> seul = std::nullopt);
