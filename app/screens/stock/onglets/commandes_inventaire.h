#pragma once

#include "models/stock_inventaire.h"

#include <QDialog>

#include <optional>

class QButtonGroup;
class QLabel;

namespace commandes_inventaire {

// Which stocks already have a count in progress among the loaded inventories.
struct Occupation {
    bool boutique = false;
    bool magasin = false;
};
Occupation occupation(const QList<StockInventaire>& inventaires);

// The other member of a combined count among the loaded ones, if loaded.
std::optional<StockInventaire> partenaire(const QList<StockInventaire>& inventaires, const StockInventaire& inventaire);

// "0 article saisi." … "2 articles saisis." then the line about the stock.
QString texteCloture(int saisies);

// The orange line under the stock choice; empty when no stock is busy.
QString avertissement(const Occupation& o);

} // namespace commandes_inventaire

// "Nouvel inventaire": the question and, when the warehouse is used, the stock to count.
class DialogueNouvelInventaire : public QDialog {
    Q_OBJECT

public:
    DialogueNouvelInventaire(bool magasinActif, commandes_inventaire::Occupation occupation, QWidget* parent = nullptr);
    QString choix() const { return choix_; }
    QButtonGroup* segments() const { return segments_; }
    QLabel* avertissementLabel() const { return avertissement_; }

private:
    QString choix_;
    QButtonGroup* segments_ = nullptr;
    QLabel* avertissement_ = nullptr;
};
