#pragma once

#include "core/sql/resultat_sql.h"

#include <QString>

// A customer and the balance of the customer's account.
struct Client {
    int id = 0;
    QString nom;
    QString prenom; // usually empty: the whole name is kept in `nom`
    QString telephone;
    QString adresse;
    QString type_client = QStringLiteral("standard"); // "standard", "grossiste", "ordinaire"…
    double solde = 0; // FCFA; above 0 the client owes the shop, below 0 the client has credit
    bool actif = true;

    // Throws an Erreur when the row has no whole-number `id`.
    static Client fromJson(const LigneSql& ligne);

    QString nomComplet() const;
    // Two letters shown beside the name: the first letters of the first two words, or the
    // first two letters of a single word, in upper case.
    QString initiales() const;
    QString labelType() const;

    // Whether a walk-in name names nobody: blank, or one of the names the sale screens give
    // a walk-in customer ("Ordinaire", "Client de passage"), in any case, blanks around
    // ignored. No sale files a client under such a name, and a parked cart's label leaves it
    // out.
    static bool nomPassageAnonyme(const QString& nom);
};
