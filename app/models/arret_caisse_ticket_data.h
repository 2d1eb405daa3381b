#pragma once

#include "models/arret_historique.h"
#include "models/caisse_arret_data.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What the till-closing tickets (ESC/POS and PDF) print, made either from a stored closing
// or from the live figures of the till screen when a closing is recorded. Amounts in FCFA;
// a gap is counted − expected.
struct ArretCaisseTicketData {
    QDateTime dateArret;
    std::optional<QDateTime> periodeDebut; // none: from the desk's opening
    QDateTime periodeFin;
    int nbTransactions = 0;
    QString agent; // empty when none
    QString notes;
    std::optional<double> ventesTousMoyens;     // none for a closing stored without them
    std::optional<double> versementsTousMoyens; // none for a closing stored without them
    double avoirsCrees = 0;
    double versCompteClient = 0;
    double sysEspeces = 0; // gross cash in
    double avoirsPayesEspeces = 0;
    double depensesCaisse = 0;
    double retoursProduitsEspeces = 0;
    double netEspeces = 0; // expected cash
    double sysMobile = 0;
    double sysCarte = 0;
    double cntEspeces = 0;
    double cntMobile = 0;
    double cntCarte = 0;
    double ecartEspeces = 0;
    double ecartMobile = 0;
    double ecartCarte = 0;
    double netSystemeGlobal = 0;
    double cntTotal = 0;
    double ecartGlobal = 0;

    // "TOTAL ENTREE": the sales, client payments, credit notes created and account deposits
    // when the first two are known, else the three means' system totals.
    double totalEntree() const;
};

// The period's start as the closing documents and screens write it: "dd/MM/yyyy HH:mm", or
// "depuis l'ouverture" when none is known.
QString texteDebutPeriode(const std::optional<QDateTime>& debut);

// The ticket record of a stored closing. Never fails.
ArretCaisseTicketData arretCaisseTicketDataFromHistorique(const ArretHistorique& historique);

// The ticket record of a closing being recorded from the till screen: its figures, the
// amounts counted, the notes, the agent's name and the time of the closing.
ArretCaisseTicketData arretCaisseTicketDataFromSaisie(const CaisseArretData& donnees, double cntEspeces,
                                                      double cntMobile, double cntCarte, const QString& notes,
                                                      const QString& agent, const QDateTime& moment);
