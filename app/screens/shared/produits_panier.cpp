/*
 * Finds products by barcode or by name and serves them to a table. The search yields places in the
 * source list rather than copies, and the model holds that list with the places, so a row leads to
 * a place and the place to a product. The model itself marks the selected product; what the other
 * cells show comes from the function given at construction.
 */
#include "screens/shared/produits_panier.h"

#include "screens/shared/app_theme.h"

#include <QColor>
#include <QFont>

#include <numeric>

std::optional<StockProduit> produitParCodeBarre(const QList<StockProduit>& produits, const QString& code)
{
    const QString c = code.trimmed();
    // Without this, a blank scan would match the first product that has an empty barcode.
    if (c.isEmpty()) return std::nullopt;
    for (const StockProduit& p : produits)
        if (p.code_barre == c) return p;
    return std::nullopt;
}

QString messageCodeInconnu(const QString& code)
{
    return QStringLiteral("Code barre \"") + code.trimmed() + QStringLiteral("\" non reconnu");
}

QList<int> indicesProduitsPanier(const QList<StockProduit>& produits, const QString& recherche, bool avecStockMagasin)
{
    const QString r = recherche.trimmed().toLower();
    QList<int> resultat;
    resultat.reserve(produits.size());
    for (int i = 0; i < produits.size(); ++i) {
        const StockProduit& p = produits.at(i);
        if (avecStockMagasin && !(p.stock_magasin > 0)) continue;
        // An empty search keeps every name; testing it first spares lower-casing each one.
        if (!r.isEmpty() && !p.nom.toLower().contains(r)) continue;
        resultat << i;
    }
    return resultat;
}

QList<StockProduit> filtrerProduitsPanier(const QList<StockProduit>& produits, const QString& recherche,
                                          bool avecStockMagasin)
{
    // Nothing to filter: the list itself, shared.
    if (recherche.trimmed().isEmpty() && !avecStockMagasin) return produits;
    QList<StockProduit> resultat;
    for (int i : indicesProduitsPanier(produits, recherche, avecStockMagasin)) resultat << produits.at(i);
    return resultat;
}

QString libelleArticles(int n, const QString& suffixe)
{
    // French plural, from 2 up: "0 article", "1 article", "2 articles".
    return QString::number(n) + QStringLiteral(" article") + (n >= 2 ? QStringLiteral("s") : QString()) + suffixe;
}

// --- product model -------------------------------------------------------------------------

ModeleProduitsPanier::ModeleProduitsPanier(QStringList entetes, Cellule cellule, QObject* parent)
    : QAbstractTableModel(parent), entetes_(std::move(entetes)), cellule_(std::move(cellule))
{
}

QVariant ModeleProduitsPanier::data(const QModelIndex& index, int role) const
{
    // `at` has no bounds check of its own to fall back on, so stale or invalid indexes stop here.
    if (!index.isValid() || index.row() >= lignes_.size()) return {};
    const StockProduit& p = at(index.row());
    // Compared by id, not by row, so the mark follows the product when a filter moves it. This
    // answer takes precedence over any background from `cellule_`.
    if (role == Qt::BackgroundRole && p.id == selectionne_) {
        QColor c = AppTheme::courant().primaire;
        c.setAlpha(45);
        return c;
    }
    if (role == Qt::FontRole && p.id == selectionne_ && index.column() == 0) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return cellule_(p, index.column(), role);
}

QVariant ModeleProduitsPanier::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return entetes_.value(section);
    return {};
}

void ModeleProduitsPanier::setProduits(QList<StockProduit> produits, int selectionne)
{
    // Each product is its own row: three products give 0, 1, 2. The size is read before the list
    // is moved away.
    QList<int> lignes(produits.size());
    std::iota(lignes.begin(), lignes.end(), 0);
    setProduitsFiltres(std::move(produits), std::move(lignes), selectionne);
}

void ModeleProduitsPanier::setProduitsFiltres(QList<StockProduit> source, QList<int> lignes, int selectionne)
{
    // Both lists change inside one reset, so a view never reads new places against the old source.
    // Each place must be a valid index in `source`.
    beginResetModel();
    produits_ = std::move(source);
    lignes_ = std::move(lignes);
    selectionne_ = selectionne;
    endResetModel();
}
