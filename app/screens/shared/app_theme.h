#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class AnnonceTheme;
class QPalette;

// The two themes of the program: the colours of every screen, applied once to the whole
// application through the palette and one small style sheet. Screens that paint by hand
// read their colours here, never a colour of their own.
struct AppTheme {
    bool sombre = false;
    QColor primaire;           // brand colour: buttons, links, focus
    QColor primaireTexte;      // the brand colour for text and figures on a card (lighter when dark)
    QColor secondaire;         // gold accent
    QColor surface;            // cards, dialogs, bars
    QColor fond;               // page background
    QColor bordure;            // card borders and dividers
    QColor texte;              // body text
    QColor texteSecondaire;    // muted text
    QColor erreur;             // error text and boxes
    QColor fondErreur;
    QColor succes;
    QColor succesTexte;        // the success green for text and figures (lighter when dark)
    QColor attention;
    QColor info;               // a second blue for text and figures: the storeroom's stock, a remainder
    QColor accentStock;        // the stock screens' olive: their table heads and selected rows
    QColor accentFournisseur;  // the supplier screens' title bar, buttons, highlights and selected tab

    // The text to write on a fill of `fond` (a chip, a badge, a filled button): white, or the
    // dark page colour where white would not stand out (4.5:1).
    static QColor texteSur(const QColor& fond);

    static const AppTheme& light();
    static const AppTheme& dark();
    static const AppTheme& courant(); // the theme applied last (light before any)

    QPalette palette() const;
    QString feuilleDeStyle() const;

    // Applies the theme to the running application (palette, style sheet, fr_FR locale), then
    // tells `annonce()`'s receivers. The colours that widgets took from the previous theme when
    // they were built follow through `suivreTheme` (screens/shared/suivi_theme.h).
    static void appliquer(bool sombre);

    // How many themes were applied so far: a widget coloured at count n is up to date while
    // the count stays n.
    static int generation();
    // Emits `change()` after each `appliquer`, on the GUI thread.
    static AnnonceTheme& annonce();
};

class AnnonceTheme : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void change();
};
