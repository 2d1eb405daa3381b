#pragma once

#include <QWidget>

class QPropertyAnimation;
class QTabBar;

// A line under the current tab of `barre`, in the theme's primary for text, that slides to
// the new tab whenever the current one changes. A bar not shown, or one whose tabs move
// (a resize, a font), puts the line in place at once.
class IndicateurOnglets : public QWidget {
    Q_OBJECT

public:
    static constexpr int dureeMs = 250;
    static constexpr int epaisseur = 2;

    explicit IndicateurOnglets(QTabBar* barre);

    // Where the line stands under the current tab.
    QRect cible() const;
    QPropertyAnimation* glissement() const { return glissement_; }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    void paintEvent(QPaintEvent* evenement) override;

private:
    void _glisser();
    void _placer();

    QTabBar* barre_;
    QPropertyAnimation* glissement_;
};
