#pragma once

#include "core/sql/resultat_sql.h"

#include <QString>

#include <optional>

// One stock movement (a row of `mouvements_stock`, usually with its product's and its
// user's names).
struct StockMouvement {
    int id = 0;
    int produit_id = 0;
    QString produit_nom;
    QString produit_unite = QStringLiteral("unité");
    QString type; // "entree", "entree_magasin", "sortie", "defectueux", "inventaire"…
    double quantite = 0;
    double stock_avant = 0;
    double stock_apres = 0;
    QString motif;
    QString origine_stock = QStringLiteral("boutique"); // "boutique" or "magasin"
    std::optional<int> retrait_id; // the defective-goods withdrawal it belongs to
    std::optional<double> prix_unitaire_retrait;
    QString reference; // the document that caused the movement
    QString user_nom;
    QString agent_texte;
    QString created_at; // as stored

    static StockMouvement fromJson(const LigneSql& ligne);

    // The type as the screens show it; types without a label are shown as they are.
    QString typeLabel() const;
};
