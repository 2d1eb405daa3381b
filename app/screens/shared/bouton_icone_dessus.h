#pragma once

#include <QPushButton>

#include <utility>

// A push button whose icon stands above its text, both centred (a tall button, such as a
// checkout button, reads better so than with the icon beside its text). It stays a push
// button in everything else: its style sheet, focus, keys, default and enabled state. With
// only one of the two set, that one is centred alone; a button too short for both draws the
// icon smaller, never the text cut.
class BoutonIconeDessus : public QPushButton {
    Q_OBJECT

public:
    static constexpr int ecart = 2; // between the icon and the text

    BoutonIconeDessus(const QIcon& icone, const QString& texte, QWidget* parent = nullptr);

    // Where the icon and the text are drawn, in the button's coordinates (empty when unset).
    QRect zoneIcone() const;
    QRect zoneTexte() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    // The icon's and the text's rectangles, laid out in the button's contents.
    std::pair<QRect, QRect> zones() const;
};
