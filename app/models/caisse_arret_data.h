#pragma once

#include "core/sql/resultat_sql.h"

#include <QDateTime>

// The figures of one cash desk from its last closing until now, from which a closing is
// made; built by the till-closing service. Amounts in FCFA.
struct CaisseArretData {
    QDateTime periodeDebut; // last closing, or 1 January 2000 for a desk never closed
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

    // Start of the period: the time of the last closing read as a local date-time, or
    // 1 January 2000 at 00:00 when there is none or it cannot be read.
    static QDateTime debutPeriode(const ValeurTexte& dernierArret);
};
