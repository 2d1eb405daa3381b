#pragma once

#include <QDialog>
#include <QPixmap>
#include <QRect>

class QFrame;
class QTimer;

// A dialog drawn over its window: the window behind it dimmed, the content in a box placed
// by `cadreBoite`, centred by default. A click on the dimmed part closes it like "Annuler"
// when `fermeParClicExterieur`. It follows the window when that moves or is resized, and the
// box's content when its preferred size changes.
// The window stays live under the veil: each time it asks to be repainted (its clock, a load
// that ends, a spinner), the veil draws it again as it now stands, at most every
// `intervalleRafraichissementMs`, and a still window costs nothing.
// Without a window (no parent) it is a plain dialog holding the box within its margin.
class DialogueVoile : public QDialog {
public:
    explicit DialogueVoile(QWidget* parent, bool fermeParClicExterieur = true, int marge = 16);

    QFrame* boite() const { return boite_; }
    void setVisible(bool visible) override;

    static constexpr int intervalleRafraichissementMs = 50;

protected:
    // The box's place within `zone` (this dialog less the margin): by default its preferred
    // size, at least its minimum, at most the zone, in the middle.
    virtual QRect cadreBoite(const QRect& zone) const;
    bool couvreUneFenetre() const { return fenetre_ != nullptr; }

    bool event(QEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    void mousePressEvent(QMouseEvent* evenement) override;
    void paintEvent(QPaintEvent* evenement) override;
    void resizeEvent(QResizeEvent* evenement) override;
    void showEvent(QShowEvent* evenement) override;

private:
    void couvrirFenetre();
    void redessinerFenetre();
    void placerBoite();

    QWidget* fenetre_; // the calling window, under the veil
    QPixmap fond_;     // that window as it stood when it last changed
    QTimer* rafraichissement_ = nullptr;
    QFrame* boite_;
    bool fermeParClicExterieur_;
    int marge_;
};
