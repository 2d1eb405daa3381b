/*
 * Makes the controls shared by the menu bar and the narrow header: the theme switch, the bell and
 * the avatar with its menu. The first two are plain tool buttons returned by functions and owned
 * by the parent passed in. The user menu is a class because it turns its two menu actions into
 * signals, leaving the work itself to whoever connects to them.
 */
#include "screens/dashboard/boutons_barre.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

QToolButton* creerBoutonTheme(QWidget* parent, bool sombre, const QColor& couleur, std::function<void()> basculer)
{
    auto* bouton = new QToolButton(parent);
    bouton->setObjectName(QStringLiteral("boutonTheme"));
    bouton->setAutoRaise(true);
    bouton->setIconSize(QSize(20, 20));
    bouton->setCursor(Qt::PointingHandCursor);
    majBoutonTheme(bouton, sombre, couleur);
    // A press only calls the callback and leaves the icon alone; whoever changes the theme then
    // calls majBoutonTheme to bring the button up to date.
    QObject::connect(bouton, &QToolButton::clicked, bouton, [basculer = std::move(basculer)] {
        if (basculer) basculer();
    });
    return bouton;
}

void majBoutonTheme(QToolButton* bouton, bool sombre, const QColor& couleur)
{
    bouton->setIcon(iconeGlypheNav(sombre ? GlypheNav::soleil : GlypheNav::lune, couleur));
    bouton->setToolTip(sombre ? QStringLiteral("Mode clair") : QStringLiteral("Mode sombre"));
}

QToolButton* creerBoutonNotifications(QWidget* parent, const QColor& couleur)
{
    auto* bouton = new QToolButton(parent);
    bouton->setObjectName(QStringLiteral("boutonNotifications"));
    bouton->setAutoRaise(true);
    bouton->setIconSize(QSize(20, 20));
    bouton->setIcon(iconeGlypheNav(GlypheNav::cloche, couleur));
    return bouton;
}

namespace {

QIcon avatar(int diametre)
{
    const AppTheme& t = AppTheme::courant();
    // Twice the pixels with a ratio of 2 keeps the avatar sharp on dense screens, while the
    // drawing below still uses logical units: for a diameter of 30, a 60 by 60 pixmap painted from
    // 0 to 30.
    QPixmap pixmap(diametre * 2, diametre * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, which would show in the corners outside the circle.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.secondaire);
    p.drawEllipse(QRectF(0, 0, diametre, diametre));
    // A fifth on each side: a diameter of 30 gives margins of 6 and a figure of 18.
    const double marge = diametre * 0.2;
    peindreGlyphe(p, Glyphe::personne, QRectF(marge, marge, diametre - 2 * marge, diametre - 2 * marge), AppTheme::courant().surPlein);
    return QIcon(pixmap);
}

} // namespace

MenuUtilisateur::MenuUtilisateur(int diametre, int ecart, QWidget* parent)
    : QToolButton(parent), menu_(new QMenu(this)), ecart_(ecart)
{
    setObjectName(QStringLiteral("menuUtilisateur"));
    setAutoRaise(true);
    setIcon(avatar(diametre));
    setIconSize(QSize(diametre, diametre));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; } "
                                 "QToolButton::menu-indicator { image: none; width: 0; }"));
    menu_->setObjectName(QStringLiteral("menuUtilisateurDeroulant"));
    QAction* mdp = menu_->addAction(QStringLiteral("Changer mot de passe"));
    mdp->setObjectName(QStringLiteral("changer_mdp"));
    menu_->addSeparator();
    QAction* sortie = menu_->addAction(QStringLiteral("Déconnexion"));
    sortie->setObjectName(QStringLiteral("deconnexion"));
    connect(mdp, &QAction::triggered, this, &MenuUtilisateur::changerMotDePasse);
    connect(sortie, &QAction::triggered, this, &MenuUtilisateur::deconnexion);
    // The menu opens `ecart` pixels below the top of the avatar, its right edge under it.
    connect(this, &QToolButton::clicked, this, [this] {
        // The icon is centred vertically, so half the height less half the icon is the avatar's
        // top. With a height of 44, an icon of 32 and ecart_ at 40, y is 22 - 16 + 40 = 46.
        const QPoint ici = mapToGlobal(QPoint(width(), height() / 2 - iconSize().height() / 2 + ecart_));
        // popup takes the menu's top left corner, so its width is subtracted to align the right
        // edges. sizeHint supplies that width because the menu may not have been laid out before
        // its first showing.
        menu_->popup(ici - QPoint(menu_->sizeHint().width(), 0));
    });
}
