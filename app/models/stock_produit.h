#pragma once

#include "core/sql/resultat_sql.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A product of the catalogue (one row of `tarifs`): its shop and warehouse stocks, prices,
// expiry dates and shelves. Quantities are in the product's unit, prices in FCFA.
struct StockProduit {
    int id = 0;
    QString nom;
    QString code_barre;
    QString reference;
    QString categorie = QStringLiteral("autre");
    QString unite = QStringLiteral("unité");
    QString conditionnement;
    double qte_par_colis = 0; // units per carton, 0 when unknown
    double prix_achat = 0;
    double stock_actuel = 0;  // shop stock
    double stock_magasin = 0; // warehouse stock
    double stock_minimum = 0; // own low-stock threshold, 0 = the shop's default
    double pv_standard = 0;
    double pv_special2 = 0;   // wholesale price
    std::optional<int> fournisseur_id;
    QString origine;
    bool vente_a_decouvert = false; // may be sold beyond its stock
    bool vendu_au_poids = false;
    QString code_balance; // product code printed by the scale on its labels
    std::optional<QDateTime> date_peremption_boutique;
    std::optional<QDateTime> date_peremption_magasin;
    QString etage;
    QString etage_magasin;

    static StockProduit fromJson(const LigneSql& ligne);

    // Whole days from now to the expiry date, truncated toward zero (so the expiry day
    // itself and the day before both give 0); none without a date.
    std::optional<int> joursAvantPeremptionBoutique() const;
    std::optional<int> joursAvantPeremptionMagasin() const;
};

// A product is in alert when its shop stock is at or below its own threshold (when above 0)
// or else the shop's default threshold (`ConfigCave::seuilStockMinimumDefaut`). The
// warehouse stock plays no part. Every list, count and document that says "en alerte"
// decides it here.
bool produitEnAlerte(const StockProduit& produit, double seuilDefaut);
