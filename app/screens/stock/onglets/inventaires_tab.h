#pragma once

#include "screens/stock/onglets/entrees_inventaire.h"

#include <QWidget>

class CarteInventaire;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The "Inventaire" tab of the stock screen: the counts in progress as cards, the creation
// of a new count, and the closed ones through the history sheet. It holds no data of its
// own: the stock screen builds it again from every load.
class InventairesTab : public QWidget {
    Q_OBJECT

public:
    InventairesTab(const QList<StockInventaire>& inventaires, bool magasinActif, ActionsInventaire actions,
                   QWidget* parent = nullptr);

    const QList<EntreeInventaire>& enCours() const { return enCours_; }
    const QList<EntreeInventaire>& clotures() const { return clotures_; }
    bool etroit() const { return etroit_; }
    QList<CarteInventaire*> cartes() const { return cartes_; }
    QLabel* titre() const { return titre_; }
    QPushButton* boutonHistorique() const { return historique_; }
    QPushButton* boutonNouvel() const { return nouvel_; }
    QLabel* badge() const { return badge_; }
    QLabel* texteVide() const { return vide_; }

    void voirHistorique();

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    void _appliquerLargeur(int largeur);

    ActionsInventaire actions_;
    QList<EntreeInventaire> enCours_;
    QList<EntreeInventaire> clotures_;
    QList<CarteInventaire*> cartes_;
    bool etroit_ = false;
    QLabel* titre_;
    QPushButton* historique_ = nullptr;
    QPushButton* nouvel_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* vide_ = nullptr;
};
