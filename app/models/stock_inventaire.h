#pragma once

#include "core/sql/resultat_sql.h"

#include <QList>
#include <QString>

#include <optional>

// One product of a stock count.
struct StockInventaireLigne {
    int id = 0;
    int produit_id = 0;
    QString produit_nom;
    QString produit_unite = QStringLiteral("unité");
    double stock_theorique = 0;  // what the system expected
    double prix_achat_moyen = 0; // unit value of the gap
    std::optional<double> stock_reel; // counted quantity, none while not counted
    QString categorie;
    QString etage;
    QString etage_magasin;

    static StockInventaireLigne fromJson(const LigneSql& ligne);

    // Value of the gap between counted and expected stock; 0 for a line not counted.
    double valeurEcart() const;
};

// A stock count of the shop or of the warehouse, with its lines.
struct StockInventaire {
    int id = 0;
    QString statut = QStringLiteral("en_cours"); // "en_cours", then "cloture"
    QString origine_stock = QStringLiteral("boutique");
    QString date_debut; // "yyyy-MM-dd"
    std::optional<QString> cloture_at; // as stored
    QString notes;
    QString created_by_nom;
    QList<StockInventaireLigne> lignes;
    std::optional<int> groupe_id; // shared by the shop and warehouse counts started together

    // The count from its row, with its lines from their own rows. A row that carries a
    // `lignes` value of its own cannot be read: lines come only as rows.
    static StockInventaire fromJson(const LigneSql& ligne, const QList<LigneSql>& lignes = {});

    bool estEnCours() const { return statut == QLatin1String("en_cours"); }
    int nbLignesSaisies() const;
};
