#pragma once

#include "models/stock_produit.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// "Produits bientôt périmés": one card per product near expiry (already filtered and sorted
// by the stock screen), wide from 700 px of width, narrow below. It only reads.
class ProduitsPerimesTab : public QWidget {
    Q_OBJECT

public:
    ProduitsPerimesTab(QList<StockProduit> produits, bool magasinActif, int seuilJours, QWidget* parent = nullptr);
    bool large() const { return large_; }

    static constexpr int largeurBascule = 700;

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    void _construire();
    QWidget* _carte(const StockProduit& produit, QWidget* parent) const;

    QList<StockProduit> produits_;
    bool magasinActif_;
    int seuilJours_;
    bool large_ = true;
    QVBoxLayout* liste_ = nullptr;
};
