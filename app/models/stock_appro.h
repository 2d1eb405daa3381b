#pragma once

#include "core/sql/resultat_sql.h"

#include <QList>
#include <QString>

#include <optional>

// One product of a supplier order.
struct StockApproLigne {
    int id = 0;
    int produit_id = 0;
    QString produit_nom;
    QString produit_unite = QStringLiteral("unité");
    double quantite = 0; // ordered
    double qte_recue = 0;
    double prix_unitaire = 0; // purchase price, FCFA

    static StockApproLigne fromJson(const LigneSql& ligne);
};

// A supplier order (`approvisionnements`, with its supplier's and creator's names) and its lines.
struct StockAppro {
    int id = 0;
    std::optional<int> fournisseur_id;
    QString fournisseur_nom;
    QString date_commande; // "yyyy-MM-dd"
    QString notes;
    QString statut = QStringLiteral("en_attente"); // "en_attente", "recu", "partiel", "annule"
    double montant_total = 0;
    QString cree_par_nom;
    QList<StockApproLigne> lignes;

    // The order from its row, with its lines from their own rows. A row that carries a
    // `lignes` value of its own cannot be read: lines come only as rows.
    static StockAppro fromJson(const LigneSql& ligne, const QList<LigneSql>& lignes = {});

    bool estAnnule() const { return statut == QLatin1String("annule"); }
    bool estReceptionne() const { return statut == QLatin1String("recu") || statut == QLatin1String("partiel"); }
};
