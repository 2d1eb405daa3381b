#pragma once

#include "screens/stock/onglets/entrees_inventaire.h"

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The card of one entry of the inventories tab: status, stock, start date and progress; in
// progress its count, close and cancel commands (given the shop member of a combined
// count); closed, its detail sheet and its report.
class CarteInventaire : public QFrame {
    Q_OBJECT

public:
    CarteInventaire(const EntreeInventaire& entree, const ActionsInventaire& actions, QWidget* parent = nullptr);

    // Narrow: three equal buttons "Annuler", "Saisir", "Clôturer".
    void setEtroit(bool etroit);
    const EntreeInventaire& entree() const { return entree_; }
    QLabel* compteur() const { return compteur_; }
    QProgressBar* progression() const { return progression_; }
    // The visible button of that text, or null.
    QPushButton* bouton(const QString& texte) const;

private:
    EntreeInventaire entree_;
    QLabel* compteur_ = nullptr;
    QProgressBar* progression_ = nullptr;
    QWidget* actionsLarges_ = nullptr;
    QWidget* actionsEtroites_ = nullptr;
};
