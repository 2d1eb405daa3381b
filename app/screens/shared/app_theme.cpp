#include "screens/shared/app_theme.h"

#include "screens/shared/nom_coupe.h"
#include "screens/shared/taille_dialogues.h"
#include "screens/shared/touche_entree.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

namespace {

const AppTheme* themeCourant = nullptr;
int themesAppliques = 0;

AppTheme construire(bool sombre)
{
    AppTheme t;
    t.sombre = sombre;
    t.secondaire = QColor(0xC9A84C);
    t.erreur = QColor(0xC0392B);
    t.succes = QColor(0x2E7D32);
    t.succesTexte = t.succes;
    t.accentStock = QColor(0x6B7A2E);
    t.surPlein = QColor(Qt::white);
    t.voile = QColor(0, 0, 0, 100);
    t.ombre = QColor(Qt::black);
    t.barreMenu = QColor(0x1A222E);
    if (!sombre) {
        t.info = QColor(0x1E63B5);
        t.primaire = QColor(0x1A3A5C);
        t.primaireTexte = t.primaire;
        t.surface = Qt::white;
        t.fond = QColor(0xF0F4F8);
        t.bordure = QColor(0xDDE3EC);
        t.texte = QColor(0x1C2B3A);
        t.texteSecondaire = QColor(0x5E6E84); // 5:1 on the cards, 4.7:1 on the page
        t.fondErreur = QColor(0xFDECEA);
        t.accentFournisseur = QColor(0x5D4037); // a dark brown
        t.violet = QColor(0x7B1FA2);
        t.sarcelle = QColor(0x00796B);
        t.texteInactif = QColor(0xB0B7C0);
        t.barreNavigation = t.primaire;
        t.attention = QColor(0xA04A00); // a dark orange: 5.5:1 on the page, white reads on it
    } else {
        t.primaire = QColor(0x2E6DA4);
        t.primaireTexte = QColor(0x6FA8DC); // the primary lightened: 5:1 on the cards
        t.surface = QColor(0x1C2B3A);
        t.fond = QColor(0x0F1923);
        t.bordure = QColor(0x2C3E50);
        t.texte = QColor(0xECF0F5);
        t.texteSecondaire = QColor(0x8FA3B1);
        t.erreur = QColor(0xE57373);
        t.fondErreur = QColor(0x3B1F24);
        t.accentFournisseur = QColor(0xB08A74); // lighter, to read on the dark surfaces
        t.violet = QColor(0xCE93D8);
        t.sarcelle = QColor(0x4DB6AC);
        t.texteInactif = QColor(0x5A6B7D);
        t.barreNavigation = QColor(0x0F1C2B);
        // Text on the dark cards and page, 5:1 at least on both.
        t.succes = QColor(0x66BB6A);
        t.succesTexte = t.succes;
        t.info = QColor(0x64A0E6);
        t.attention = QColor(0xFFB74D);
    }
    return t;
}

} // namespace

QColor AppTheme::texteSur(const QColor& fond)
{
    const auto luminance = [](const QColor& c) {
        const auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
    };
    const double blanc = 1.05 / (luminance(fond) + 0.05);
    return blanc >= 4.5 ? QColor(Qt::white) : dark().fond;
}

namespace {

double luminanceRelative(const QColor& c)
{
    const auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
}

double contraste(const QColor& a, const QColor& b)
{
    const double la = luminanceRelative(a), lb = luminanceRelative(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

QColor AppTheme::lisible(const QColor& couleur) const
{
    // The card, and the card under a 12 % tint of the colour; a hue that does not read there is
    // lightened on the dark cards, darkened on the light ones.
    QColor teinte;
    teinte.setRgbF(surface.redF() * 0.88f + couleur.redF() * 0.12f, surface.greenF() * 0.88f + couleur.greenF() * 0.12f,
                   surface.blueF() * 0.88f + couleur.blueF() * 0.12f);
    const auto lit = [&](const QColor& c) { return contraste(c, surface) >= 4.5 && contraste(c, teinte) >= 4.5; };
    if (lit(couleur)) return couleur;
    QColor c = couleur.toHsl();
    for (int i = 0; i < 40 && !lit(c); ++i) {
        const int l = c.lightness();
        c.setHsl(c.hslHue(), c.hslSaturation(), sombre ? std::min(255, l + 8) : std::max(0, l - 8), c.alpha());
    }
    return c.toRgb();
}

QString AppTheme::rgba(const QColor& couleur, qreal opacite)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(couleur.red())
        .arg(couleur.green())
        .arg(couleur.blue())
        .arg(qRound(std::clamp(opacite, 0.0, 1.0) * 255));
}

const AppTheme::Imprime& AppTheme::imprime()
{
    static const Imprime i;
    return i;
}

const AppTheme& AppTheme::light()
{
    static const AppTheme t = construire(false);
    return t;
}

const AppTheme& AppTheme::dark()
{
    static const AppTheme t = construire(true);
    return t;
}

const AppTheme& AppTheme::courant() { return themeCourant ? *themeCourant : light(); }

QPalette AppTheme::palette() const
{
    QPalette p;
    p.setColor(QPalette::Window, fond);
    p.setColor(QPalette::WindowText, texte);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, fond);
    p.setColor(QPalette::Text, texte);
    p.setColor(QPalette::PlaceholderText, texteSecondaire);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, sombre ? primaire.lighter(150) : primaire);
    p.setColor(QPalette::Highlight, primaire);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, texte);
    p.setColor(QPalette::Link, sombre ? primaire.lighter(150) : primaire);
    p.setColor(QPalette::Mid, bordure);
    // What cannot be used reads as such: muted text, and the page's colour where fields, boxes
    // and buttons are filled.
    p.setColor(QPalette::Disabled, QPalette::Text, texteSecondaire);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, texteSecondaire);
    p.setColor(QPalette::Disabled, QPalette::WindowText, texteSecondaire);
    p.setColor(QPalette::Disabled, QPalette::Base, fond);
    p.setColor(QPalette::Disabled, QPalette::Button, fond);
    p.setColor(QPalette::Disabled, QPalette::Highlight, texteSecondaire);
    return p;
}

QString AppTheme::feuilleDeStyle() const
{
    // Cards, buttons (plain, filled, and the red ones of a deletion: `danger`), fields;
    // everything else follows the palette. Every kind of button has its disabled look, listed
    // after its enabled ones so that it wins over them.
    return QStringLiteral(R"(
QFrame[carte="true"] { background: %1; border: 1px solid %2; border-radius: 12px; }
QPushButton { padding: 7px 14px; border-radius: 8px; border: 1px solid %2; background: %1; color: %8; }
QPushButton:hover { border-color: %8; }
QPushButton:focus { padding: 6px 13px; border: 2px solid %3; }
QPushButton:disabled { background: %7; color: %4; border-color: %2; }
QPushButton[plein="true"] { background: %3; color: white; border: none; font-weight: 600; }
QPushButton[plein="true"]:focus { padding: 5px 12px; border: 2px solid %9; }
QPushButton[plein="true"]:disabled { background: %4; }
QPushButton[danger="true"], QToolButton[danger="true"] { color: %5; }
QPushButton[danger="true"]:disabled, QToolButton[danger="true"]:disabled { color: %4; }
QToolButton:disabled { color: %4; }
QLineEdit, QComboBox, QDateEdit { padding: 6px 8px; border: 1px solid %2; border-radius: 8px; background: %1; }
QLineEdit:focus, QComboBox:focus, QDateEdit:focus { border-color: %3; }
QComboBox { combobox-popup: 0; }
QComboBox QAbstractItemView { selection-background-color: %3; selection-color: white; }
QLabel[role="titre"] { font-size: 20px; font-weight: 600; }
QLabel[role="secondaire"] { color: %4; }
QLabel[role="erreurChamp"] { color: %5; font-size: 11px; }
QFrame[role="boiteErreur"] { background: %6; border: 1px solid %5; border-radius: 8px; }
QFrame[role="boiteErreur"] QLabel { color: %5; }
)")
        .arg(surface.name(), bordure.name(), primaire.name(), texteSecondaire.name(), erreur.name(),
             fondErreur.name(), fond.name(), primaireTexte.name(), texte.name());
}

void AppTheme::appliquer(bool sombre)
{
    themeCourant = sombre ? &dark() : &light();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
    QApplication::setPalette(themeCourant->palette());
    // A desktop session may give menus and list heads a palette of their own (its light one),
    // which the application's palette does not replace: they take the theme's.
    for (const char* classe : {"QMenu", "QMenuBar"}) QApplication::setPalette(themeCourant->palette(), classe);
    // A list head writes in the body text, which reads on its shaded sections in both themes.
    QPalette entetes = themeCourant->palette();
    entetes.setColor(QPalette::ButtonText, themeCourant->texte);
    QApplication::setPalette(entetes, "QHeaderView");
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(themeCourant->feuilleDeStyle());
    installerInfobullesCellulesCoupees(); // a cell cut with "…" shows its whole text
    installerTailleDialogues();           // a dialog of a few fields is not resized
    installerToucheEntree();              // Return presses the focused button, as Space does
    ++themesAppliques;
    Q_EMIT annonce().change();
}

int AppTheme::generation() { return themesAppliques; }

AnnonceTheme& AppTheme::annonce()
{
    static AnnonceTheme annonce;
    return annonce;
}
