#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A stored till closing (a row of `caisses_arrets` with its agent's and its cash desk's
// names), built field by field by the till-closing service. Amounts in FCFA.
// A positive gap means more was counted than expected.
struct ArretHistorique {
    int id = 0;
    std::optional<QDateTime> periode_debut; // none: from the desk's opening (no known start)
    QDateTime periode_fin;
    QDateTime created_at; // time of the closing
    int nb_transactions = 0;
    double sys_especes = 0; // cash expected before deductions
    // The sales and client payments of all means, as printed when the closing was recorded;
    // none for a closing stored without them (recorded before they were kept, or imported).
    std::optional<double> ventes_tous_moyens;
    std::optional<double> versements_tous_moyens;
    double avoirs_crees = 0;
    double vers_compte_client = 0;
    double avoirs_payes_especes = 0;
    double depenses_caisse = 0;
    double retours_produits_especes = 0;
    double cntEspeces = 0;
    double sys_mobile = 0;
    double cntMobile = 0;
    double sys_carte = 0;
    double cntCarte = 0;
    double avoirs_payes_mobile = 0;
    double avoirs_payes_carte = 0;
    QString notes;
    std::optional<QString> agent_nom;
    std::optional<QString> caisse_nom;

    // Cash expected in the drawer: system cash less expenses, credit notes paid in cash
    // and cash refunds.
    double especesAttendues() const;
    double ecartEspeces() const;
    double ecartMobile() const;
    double ecartCarte() const;
    double netSystemeGlobal() const;
    double ecartGlobal() const;

    // The same closing with corrected counts and note.
    ArretHistorique copyWith(const QString& notes, double cntEspeces, double cntMobile, double cntCarte) const;
};
