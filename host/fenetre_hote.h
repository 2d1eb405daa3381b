#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QSize>

// The program's main window: it holds the application's views and nothing of the shop.
// It opens at 480 × 600, titled "TARMELON", centred on the primary screen, with neither
// minimise nor maximise button; the application changes its mode afterwards.
class FenetreHote : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize tailleInitiale{480, 600};

    FenetreHote();

    // Sets the title, the origin and the size, then shows the window. False when the
    // window could not be created (no screen).
    bool ouvrir(const QString& titre, QPoint origine, QSize taille);

    // Origin of a window of `taille` centred on a screen of `ecran` (truncating division).
    static QPoint origineCentree(QSize ecran, QSize taille);
};
