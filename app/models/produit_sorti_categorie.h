#pragma once

#include <QList>
#include <QString>

// Rows of the product-flow report, filled field by field by the stock services.
// Amounts in FCFA, quantities in the product's unit.

// Sales of one product at one unit price.
struct ProduitSortiLignePrix {
    double prixUnitaire = 0;
    double quantite = 0;
    double montant = 0;
};

// Receptions of one product at one purchase price.
struct ProduitSortiLigneAchat {
    double prixAchat = 0;
    double quantite = 0;
    double montant = 0;
};

struct ProduitSortiProduit {
    int id = 0;
    QString nom;
    double pvStandard = 0;
    double prixAchat = 0; // current purchase price
    QList<ProduitSortiLignePrix> lignesVente;  // by unit price; one line of zeros when nothing sold
    double qteDefectueuse = 0;
    QList<ProduitSortiLigneAchat> lignesAchat; // by unit price
};

// One category of the report ("Sans catégorie" gathers the products without one).
struct ProduitSortiCategorie {
    QString categorie;
    QList<ProduitSortiProduit> produits; // by name
    double totalVendu = 0;      // sum of the amounts of its sales lines
    double totalAchete = 0;     // sum of the amounts of its purchase lines
    double valeurDefectueux = 0; // sum of defective quantity × standard price
};
