#pragma once

#include "models/statistiques.h"

#include <QColor>
#include <QWidget>

class QLabel;

// Small views that the statistics tabs share.

// A payment mode's colour in the theme in force: its role's colour for text, which also reads as
// a slice, a dot or a bar on the cards; the neutral role for a mode of no known kind.
QColor couleurMode(const StatModePaiement& mode);

// A thin bar (4 px, rounded ends) filled from the left to `part` (kept within 0 to 1) in
// `couleur`, over the theme's divider colour. Its share stays readable as the property
// "fraction"; its caller names it.
class BarreProportion : public QWidget {
public:
    BarreProportion(double part, QColor couleur, QWidget* parent);
    void setCouleur(const QColor& couleur)
    {
        couleur_ = couleur;
        update();
    }

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    double part_;
    QColor couleur_;
};

// The round dot (10 px) of a payment mode's colour that starts its line of a legend.
class Pastille : public QWidget {
public:
    Pastille(QColor couleur, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    QColor couleur_;
};

// The icon of a payment mode in its colour, `taille` px square.
QLabel* iconeMode(const StatModePaiement& mode, int taille, QWidget* parent);
