#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

// A veil over a widget while its work runs: it stops clicks and typing on what it covers
// (Échap and Tab too: a dialog under it stays open, the focus stays on the veil) and shows
// a busy bar with an optional text; the window itself stays responsive.
//
//     auto* voile = new OverlayOccupe(zone);
//     voile->montrer(QStringLiteral("Chargement…"));
//     lancerTache(this, travail, [voile](…) { voile->cacher(); … }, …);
class OverlayOccupe : public QWidget {
    Q_OBJECT

public:
    explicit OverlayOccupe(QWidget* couvert);

    void montrer(const QString& texte = {});
    void cacher();

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    bool focusNextPrevChild(bool suivant) override;
    void keyPressEvent(QKeyEvent* evenement) override;
    void paintEvent(QPaintEvent* evenement) override;

private:
    QLabel* texte_;
    QProgressBar* barre_;
};

// A veil over `couvert` with `texte` for work that the window only waits for (the print of
// the document dialogs): the answer takes it away and gives the focus back to where it was.
// Calling the answer after `couvert` went does nothing.
std::function<void()> voilerPendant(QWidget* couvert, const QString& texte);
