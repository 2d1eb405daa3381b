#include "screens/shared/produits_panier.h"

#include "core/theme/app_theme.h"

#include <QColor>
#include <QFont>

std::optional<StockProduit> produitParCodeBarre(const QList<StockProduit>& produits, const QString& code)
{
    const QString c = code.trimmed();
    if (c.isEmpty()) return std::nullopt;
    for (const StockProduit& p : produits)
        if (p.code_barre == c) return p;
    return std::nullopt;
}

QString messageCodeInconnu(const QString& code)
{
    return QStringLiteral("Code barre \"") + code.trimmed() + QStringLiteral("\" non reconnu");
}

QList<StockProduit> filtrerProduitsPanier(const QList<StockProduit>& produits, const QString& recherche,
                                          bool avecStockMagasin)
{
    const QString r = recherche.trimmed().toLower();
    QList<StockProduit> resultat;
    for (const StockProduit& p : produits) {
        if (avecStockMagasin && !(p.stock_magasin > 0)) continue;
        if (!r.isEmpty() && !p.nom.toLower().contains(r)) continue;
        resultat << p;
    }
    return resultat;
}

QString libelleArticles(int n, const QString& suffixe)
{
    return QString::number(n) + QStringLiteral(" article") + (n >= 2 ? QStringLiteral("s") : QString()) + suffixe;
}

// --- product model -------------------------------------------------------------------------

ModeleProduitsPanier::ModeleProduitsPanier(QStringList entetes, Cellule cellule, QObject* parent)
    : QAbstractTableModel(parent), entetes_(std::move(entetes)), cellule_(std::move(cellule))
{
}

QVariant ModeleProduitsPanier::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= produits_.size()) return {};
    const StockProduit& p = produits_.at(index.row());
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
    beginResetModel();
    produits_ = std::move(produits);
    selectionne_ = selectionne;
    endResetModel();
}

