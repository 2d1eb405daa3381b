#pragma once

#include "models/config_cave.h"
#include "models/ligne_vente.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Everything a receipt of one sale shows: who bought, what, for how much, how it was paid,
// and the shop settings that frame the document. Built by the checkout right after a sale,
// and by the sales history for every reprint. Amounts in FCFA.
struct RecuVenteData {
    RecuVenteData(int folioId, QString clientNom, QString clientTel, QDateTime date, QList<LigneVente> lignes,
                  QString modePaiement, double netAPayer, double remiseMontant, double montantPaye,
                  double montantRendu, double versCompte, double soldeUtilise, bool clientPassage, double especes,
                  double mobile, double carte, ConfigCave config, QString caissier);

    int folioId = 0;
    QString clientNom;
    QString clientTel; // empty when none
    QDateTime date;
    QList<LigneVente> lignes; // in sale order
    QString modePaiement;     // only "credit" changes what the documents show
    double netAPayer = 0;     // after the discount
    double remiseMontant = 0;
    double montantPaye = 0;
    double montantRendu = 0;  // change given back
    double versCompte = 0;    // surplus put on the account (or turned into a credit note)
    double soldeUtilise = 0;  // account credit used to pay this sale
    bool clientPassage = false;
    double especes = 0;
    double mobile = 0;
    double carte = 0;
    ConfigCave config; // callers may set config.formatFacture before an invoice is built
    QString caissier;  // may be empty

    // The discount as a percentage of the total before discount; 0 when that total is not
    // above 0.
    double remisePct() const;
};
