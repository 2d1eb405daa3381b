#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QProcessEnvironment>
#include <QSize>

#include <optional>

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

    // Why no window can be shown under `environnement` (no display for the chosen platform),
    // in one French line; none when a display is there, or when the platform needs none.
    static std::optional<QString> affichageIndisponible(
        const QProcessEnvironment& environnement = QProcessEnvironment::systemEnvironment());
};
