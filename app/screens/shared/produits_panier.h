#pragma once

#include "models/stock_produit.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What every cart of products shares (the stock moves, the purchase order): the barcode
// lookup, the name search and the model of the product list.

// The first product (in list order) whose barcode equals the trimmed code exactly; none for
// an empty code.
std::optional<StockProduit> produitParCodeBarre(const QList<StockProduit>& produits, const QString& code);
// "Code barre "<code>" non reconnu".
QString messageCodeInconnu(const QString& code);
// The products whose lower-cased name holds the trimmed, lower-cased search, in list order;
// `avecStockMagasin` keeps only those with warehouse stock above 0.
QList<StockProduit> filtrerProduitsPanier(const QList<StockProduit>& produits, const QString& recherche,
                                          bool avecStockMagasin);
// The places in `produits` of the products `filtrerProduitsPanier` keeps, in list order: a
// list of 20,000 products filtered at each key without copying them.
QList<int> indicesProduitsPanier(const QList<StockProduit>& produits, const QString& recherche, bool avecStockMagasin);

// "<n> article(s)<suffixe>".
QString libelleArticles(int n, const QString& suffixe);

// The products offered by a cart; its columns are given by its view.
class ModeleProduitsPanier : public QAbstractTableModel {
    Q_OBJECT
public:
    using Cellule = std::function<QVariant(const StockProduit&, int colonne, int role)>;
    ModeleProduitsPanier(QStringList entetes, Cellule cellule, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(lignes_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(entetes_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void setProduits(QList<StockProduit> produits, int selectionne);
    // The rows `lignes` of `source` (places in it, from `indicesProduitsPanier`).
    void setProduitsFiltres(QList<StockProduit> source, QList<int> lignes, int selectionne);
    const StockProduit& at(int ligne) const { return produits_.at(lignes_.at(ligne)); }

private:
    QStringList entetes_;
    Cellule cellule_;
    QList<StockProduit> produits_;
    QList<int> lignes_;
    int selectionne_ = -1;
};

