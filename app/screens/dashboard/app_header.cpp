/*
 * Lays out one row of controls and refreshes it when the title, the theme or the width changes.
 * The full title stays in `titre_` while the label holds only what fits, so each cut starts again
 * from the full text. Theme colours are baked into the icons and the label's palette, which is why
 * `setSombre` has to rebuild them, whereas `paintEvent` reads the theme at each drawing. The owner
 * hands in the menu and theme callbacks, and the user menu's requests are passed on as signals.
 */
#include "screens/dashboard/app_header.h"

#include "screens/dashboard/boutons_barre.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/glyphes_navigation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {

QColor couleurTexte(bool sombre) { return (sombre ? AppTheme::dark() : AppTheme::light()).texte; }

} // namespace

AppHeader::AppHeader(const QString& titre, std::function<void()> basculerTheme, bool sombre,
                     std::function<void()> ouvrirMenu, QWidget* parent)
    : QWidget(parent), titre_(titre), sombre_(sombre)
{
    setObjectName(QStringLiteral("appHeader"));
    setMinimumHeight(hauteur);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* d = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the line that `paintEvent` draws there.
    d->setContentsMargins(8, 0, 12, 1);
    d->setSpacing(4);
    menu_ = new QToolButton(this);
    menu_->setObjectName(QStringLiteral("boutonMenu"));
    menu_->setAutoRaise(true);
    menu_->setIconSize(QSize(22, 22));
    connect(menu_, &QToolButton::clicked, this, [ouvrirMenu = std::move(ouvrirMenu)] {
        if (ouvrirMenu) ouvrirMenu();
    });
    libelle_ = new QLabel(this);
    libelle_->setObjectName(QStringLiteral("titreEntete"));
    // Ignored takes the text out of the width calculation: a long title cannot widen the bar, and
    // the label gets just the room the buttons leave.
    libelle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    libelle_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    theme_ = creerBoutonTheme(this, sombre, couleurTexte(sombre), std::move(basculerTheme));
    cloche_ = creerBoutonNotifications(this, couleurTexte(sombre));
    menuUtilisateur_ = new MenuUtilisateur(36, 40, this);
    connect(menuUtilisateur_, &MenuUtilisateur::changerMotDePasse, this, &AppHeader::changerMotDePasseDemande);
    connect(menuUtilisateur_, &MenuUtilisateur::deconnexion, this, &AppHeader::deconnexionDemandee);
    d->addWidget(menu_);
    d->addSpacing(6);
    d->addWidget(libelle_, 1);
    d->addWidget(theme_);
    d->addWidget(cloche_);
    d->addSpacing(4);
    d->addWidget(menuUtilisateur_);
    // Dereferences `menu_`, `cloche_` and `libelle_`, so it must follow their creation.
    majCouleurs();
    majTitre();
}

void AppHeader::setTitre(const QString& titre)
{
    titre_ = titre;
    majTitre();
}

void AppHeader::setSombre(bool sombre)
{
    sombre_ = sombre;
    majBoutonTheme(theme_, sombre, couleurTexte(sombre));
    majCouleurs();
}

void AppHeader::majCouleurs()
{
    const QColor texte = couleurTexte(sombre_);
    menu_->setIcon(iconeGlypheNav(GlypheNav::menu, texte));
    cloche_->setIcon(iconeGlypheNav(GlypheNav::cloche, texte));
    // The label's style sheet sets only the font, which leaves its colour to the palette.
    QPalette p = libelle_->palette();
    p.setColor(QPalette::WindowText, texte);
    libelle_->setPalette(p);
    update();
}

QString AppHeader::titreAffiche() const { return libelle_->text(); }

void AppHeader::majTitre()
{
    // One line, cut with an ellipsis in the width left to it.
    libelle_->setText(libelle_->fontMetrics().elidedText(titre_, Qt::ElideRight, qMax(0, libelle_->width())));
    libelle_->setToolTip(titre_);
}

void AppHeader::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    // The layout has already given the label its new width here, so a wider bar brings cut letters
    // back.
    majTitre();
}

void AppHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), (sombre_ ? AppTheme::dark() : AppTheme::light()).surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppTheme::alpha((sombre_ ? AppTheme::dark() : AppTheme::light()).texte, sombre_ ? 30 : 25));
}
