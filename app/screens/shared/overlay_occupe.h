#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// A veil over a widget while its work runs: it stops clicks and typing on what it covers
// and shows a busy bar with an optional text; the window itself stays responsive.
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
    void paintEvent(QPaintEvent* evenement) override;

private:
    QLabel* texte_;
    QProgressBar* barre_;
};
