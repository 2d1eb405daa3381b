#pragma once

#include <QList>
#include <QString>

// Rows of the inventory-corrections report, filled field by field by the inventory
// services. Values in FCFA at the standard selling price.

struct CorrectionProduit {
    QString nom;
    double qteManquante = 0;
    double valeurManquante = 0; // shortage quantity × standard price
    double qteExcedent = 0;
    double valeurExcedent = 0;  // excess quantity × standard price
};

struct CorrectionCategorie {
    QString categorie;
    QList<CorrectionProduit> produits; // by name
    double valeurNette = 0; // sum of excess value minus shortage value
};
