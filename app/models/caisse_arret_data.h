#pragma once

#include "core/sql/resultat_sql.h"

#include <QDateTime>

#include <optional>

// The figures of one cash desk from its last closing until now, from which a closing is
// made; built by the till-closing service. Amounts in FCFA.
struct CaisseArretData {
    // The last closing of the desk as read (none: never closed): where the period starts,
    // and what the closing checks is still the last one.
    std::optional<QDateTime> dernierArret;
    // The start the closing shows and stores: the last closing, or the desk's first movement
    // for a desk never closed; none when it never moved (see debutConnu).
    std::optional<QDateTime> periodeDebut;
    int nbTransactions = 0; // sales plus client payments
    double totalVentes = 0; // cash, mobile-money and card payments of the sales
    double totalVersements = 0; // client payments, all means
    double avoirsCrees = 0;
    double versCompteClient = 0; // amounts put on client accounts
    double avoirsPayesEspeces = 0;
    double depensesCaisse = 0;
    double retoursProduitsEspeces = 0;
    double totalMobile = 0; // sales and client payments by mobile money
    double totalCarte = 0;  // sales and client payments by card
    double avoirsPayesMobile = 0;
    double avoirsPayesCarte = 0;
    double ventesEspeces = 0;
    double versementsEspeces = 0;

    // The system cash stored with a closing: cash in before any deduction.
    double especesSysteme() const;
    // The expected cash and all means together (`AttenduCaisse`).
    double netEspeces() const;
    double netSystemeGlobal() const;

    // The time of the last closing read as a local date-time; none when there is none or
    // it cannot be read.
    static std::optional<QDateTime> lireArret(const ValeurTexte& dernierArret);
    // A period's start as the closings show it: none when it is absent, unreadable or before
    // 2010, the stored placeholder of a start unknown ("2000-01-01 00:00:00").
    static std::optional<QDateTime> debutConnu(const std::optional<QDateTime>& moment);
};
