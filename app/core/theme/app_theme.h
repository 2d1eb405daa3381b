#pragma once

#include <QColor>
#include <QString>

class QPalette;

// The two themes of the program: the colours of every screen, applied once to the whole
// application through the palette and one small style sheet. Screens that paint by hand
// read their colours here, never a colour of their own.
struct AppTheme {
    bool sombre = false;
    QColor primaire;           // brand colour: buttons, links, focus
    QColor secondaire;         // gold accent
    QColor surface;            // cards, dialogs, bars
    QColor fond;               // page background
    QColor bordure;            // card borders and dividers
    QColor texte;              // body text
    QColor texteSecondaire;    // muted text
    QColor erreur;             // error text and boxes
    QColor fondErreur;
    QColor succes;
    QColor attention;

    static const AppTheme& light();
    static const AppTheme& dark();
    static const AppTheme& courant(); // the theme applied last (light before any)

    QPalette palette() const;
    QString feuilleDeStyle() const;

    // Applies the theme to the running application (palette, style sheet, fr_FR locale).
    static void appliquer(bool sombre);
};
