#pragma once

#include "models/statistiques.h"

#include <QList>
#include <QWidget>

class QStackedWidget;
class QLabel;
class QVBoxLayout;

// The "Top produits" tab of the statistics page: the best-selling products of the period as
// a ranked table. It only shows what the page hands it.
class TopProduitsTab : public QWidget {
    Q_OBJECT

public:
    explicit TopProduitsTab(QWidget* parent = nullptr);
    ~TopProduitsTab() override;

    // The page's list after each of its changes.
    void setDonnees(const QList<StatProduit>& produits, bool chargement);

private:
    void construireTableau();

    QStackedWidget* pile_;
    QLabel* legende_;
    QVBoxLayout* lignes_;
    QList<StatProduit> produits_;
    bool construit_ = false;
};
