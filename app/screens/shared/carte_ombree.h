#pragma once

#include <QPixmap>
#include <QWidget>

class QFrame;

// A widget holding one card (a QFrame with the "carte" look: rounded corners of 12) and
// painting the card's soft shadow under it: black at 40/255, blurred over 24 pixels, 4 lower.
// The shadow is drawn from one small blurred pixmap stretched around the card (made once), so
// a repaint inside the card repaints that region of the card alone. A graphics effect on the
// card would instead render and blur the whole card at each frame of any animation in it.
// The owner places the card (`carte()->setGeometry`); its contents go in the card's layout.
class CarteOmbree : public QWidget {
public:
    explicit CarteOmbree(QWidget* parent = nullptr);

    QFrame* carte() const { return carte_; }

    // The shadow's reach around the card (the blur, and the offset below).
    static constexpr int flou = 24;
    static constexpr int decalage = 4;

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    QFrame* carte_;
    QPixmap motif_; // the blurred pattern, made at the first paint

};
