#pragma once

// What the product returns screen's files share: the catalogue's model and the widths of the
// basket's columns.

#include "models/stock_produit.h"
#include "screens/vente/retour_panier.h"

#include <QAbstractListModel>
#include <QList>

namespace RetourProduitInterne {

// Widths of the basket's columns after the product's name.
constexpr int colonneQte = 132, colonnePrix = 100, colonneMontant = 110, colonneRetirer = 28;

} // namespace RetourProduitInterne

// The catalogue after the search, one tile per product; a product in the basket is tinted.
class ModeleCatalogueRetour : public QAbstractListModel {
public:
    ModeleCatalogueRetour(const PanierRetour& panier, QObject* parent) : QAbstractListModel(parent), panier_(panier) {}

    void remplacer(const QList<StockProduit>& produits)
    {
        beginResetModel();
        produits_ = produits;
        endResetModel();
    }
    void teintes()
    {
        if (!produits_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(produits_.size()) - 1));
    }
    const StockProduit& produit(int ligne) const { return produits_.at(ligne); }
    bool dansPanier(int ligne) const { return panier_.contient(produits_.at(ligne).id); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(produits_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole) return produits_.at(index.row()).nom;
        return {};
    }

private:
    const PanierRetour& panier_;
    QList<StockProduit> produits_;
};
