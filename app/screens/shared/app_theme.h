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
    QColor violet;             // a third accent: packs, wholesalers, a supplier's order
    QColor sarcelle;           // a fourth accent: what is counted in both shop and storeroom
    QColor surPlein;           // text and glyphs on a filled colour (buttons, badges, coloured cards, the bars)
    QColor texteInactif;       // what cannot be chosen (a day outside the allowed range): fainter than muted text
    QColor barreNavigation;    // the side bar's fill
    QColor barreMenu;          // the menu bar's fill (dark in both themes)
    QColor voile;              // laid over the window behind a dialog or a sheet
    QColor ombre;              // a card's shadow (its softness is drawn by the card)

    // Colours of what leaves the screen, whatever the theme: a QR code's black modules on white
    // (what a reader needs), the printed lists' grey head and total rows on white paper.
    struct Imprime {
        QColor encre{0, 0, 0}, papier{255, 255, 255}, fondEntete{0xE0, 0xE0, 0xE0}, fondEnteteBleu{0xDC, 0xE4, 0xEE},
            fondTotal{0xF0, 0xF0, 0xF0}, fondTotalPale{0xF2, 0xF2, 0xF2}, bordureQr{0xD0, 0xD5, 0xDD}, ecartPositif{0x2E, 0x7D, 0x32},
            ecartNegatif{0xC6, 0x28, 0x28};
    };
    static const Imprime& imprime();

    // `couleur` as text on this theme's cards: a hue is kept where it reads (4.5:1 on `surface`,
    // and on a 12 % tint of itself, a counter's pill or an information box), else lightened on
    // the dark cards, darkened on the light ones, until it does. What a colour says is asked of
    // `roleCouleur`, a kind among others of `serieCouleur` (screens/shared/roles_theme.h).
    QColor lisible(const QColor& couleur) const;
    // `couleur` at `alpha` (0 to 255): a hover, a faint line, a translucent chip.
    static QColor alpha(QColor couleur, int alpha)
    {
        couleur.setAlpha(alpha);
        return couleur;
    }
    // "rgba(r, g, b, a)" for a style sheet: `couleur` at `opacite` (0 to 1).
    static QString rgba(const QColor& couleur, qreal opacite);

    // The text to write on a fill of `fond` (a chip, a badge, a filled button): white, or the
    // dark page colour where white would not stand out (4.5:1).
    static QColor texteSur(const QColor& fond);
    // The text of a filled button or badge in `fond`, in either theme: `surPlein` (white) where
    // it reads, the dark text on the lighter fills (an orange, a light green) where it would not.
    QColor texteSurPlein(const QColor& fond) const { return texteSur(fond); }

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
