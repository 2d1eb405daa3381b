#pragma once

#include <QString>

#include <functional>

struct ServicesApplication;
class QWidget;

// What a screen gets from the main screen when it is built for a page.
struct ContexteEcran {
    ServicesApplication& services;
    int groupe = 0;
    int onglet = 0;
    // The main screen's one way of changing page (group, tab).
    std::function<void(int, int)> naviguer;
};

// Builds the screen that the navigation names (its class name, e.g. "VenteScreen") for the
// page of `contexte`; nullptr while that screen is not part of this version (the main screen
// then shows its under-construction page). Each screen adds its one line here.
QWidget* creerEcran(const QString& ecran, const ContexteEcran& contexte);
