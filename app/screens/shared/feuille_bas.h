#pragma once

#include <QFrame>
#include <QWidget>

class QAbstractScrollArea;
class QHBoxLayout;
class QPropertyAnimation;
class QVBoxLayout;
class QWheelEvent;

// A modal panel rising from the bottom of the window: rounded top, a drag handle at the left
// of its header. Dragged by its header between its minimum and maximum share of the window's
// height; let go below its minimum, or clicked outside, or Escape, it closes. The list inside
// goes with the drag: the wheel first raises the panel to its maximum before the list
// scrolls, and lowers it towards its minimum once the list is back at its top.
class FeuilleBas : public QWidget {
    Q_OBJECT

public:
    FeuilleBas(QWidget* contexte, double initiale, double minimum, double maximum);
    QHBoxLayout* entete() const { return entete_; }
    QVBoxLayout* contenu() const { return contenu_; }
    QFrame* panneau() const { return panneau_; }
    double fraction() const { return fraction_; }
    // Clamped between the minimum and the maximum; ends a rise under way.
    void setFraction(double f);
    // Shows the sheet, its panel rising from the bottom of the window.
    void ouvrir();
    // Where the panel stands once risen, in the sheet's coordinates.
    QRect geometrieFinale() const;
    bool monteeEnCours() const;
    void terminerMontee();
    // Length of the rise in ms for every sheet opened afterwards (0: shown in place at once).
    static void setDureeMontee(int ms);
    static int dureeMontee();

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    void paintEvent(QPaintEvent* evenement) override;
    void mousePressEvent(QMouseEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    void _placer();
    bool _molette(QAbstractScrollArea* liste, QWheelEvent* evenement);

    double fraction_, minimum_, maximum_;
    bool glisse_ = false;
    bool sousMinimum_ = false; // the drag went below the minimum: letting go closes
    int prise_ = 0;            // where the pointer holds the panel, from its top
    QFrame* panneau_;
    QWidget* poignee_;
    QHBoxLayout* entete_;
    QVBoxLayout* contenu_;
    QPropertyAnimation* montee_;
};
