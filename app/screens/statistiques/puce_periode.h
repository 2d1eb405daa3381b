#pragma once

#include <QColor>
#include <QPushButton>

class QVariantAnimation;

// A period chip of the statistics header: filled in the brand's dark blue with light text
// when chosen, outlined (dark blue text, light border; the body text in the dark theme)
// otherwise. A change of choice on a shown chip fades its fill, text and border from one
// state to the other; a hidden chip takes its new state at once.
class PucePeriode : public QPushButton {
    Q_OBJECT

public:
    static constexpr int dureeMs = 150;

    explicit PucePeriode(const QString& texte, QWidget* parent = nullptr);

    // Chooses the chip or not. Called again with the same state, it takes the theme in force
    // (a fade under way goes on, in the new theme's colours).
    void setChoisie(bool choisie);
    bool choisie() const { return choisie_; }

    // The colours drawn now: between the two states' while the fade runs.
    QColor fond() const { return fond_; }
    QColor encre() const { return encre_; }
    QColor bordure() const { return bordure_; }
    QVariantAnimation* fondu() const { return fondu_; }

private:
    void _peindre(qreal choix); // 0 outlined, 1 filled

    bool choisie_ = false;
    qreal choix_ = 0;
    QVariantAnimation* fondu_;
    QColor fond_, encre_, bordure_;
};
