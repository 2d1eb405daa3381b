/*
 * Builds a dark bar of group buttons, clock, shop name and user controls, and runs the drop-downs
 * that hang from it. A click on a group goes to `_open`, which puts two layers on the window: a
 * barrier below the bar that catches outside clicks, and above it a panel of entries. Choosing an
 * entry closes the panel, then calls the navigation callback. `positionOuverte_` (-1 when closed)
 * and `groupeCourant_` together decide which buttons are lit, so `majBoutons` follows a change of
 * either. `disposer` shares out the width whenever the bar is resized or the shop's name changes.
 */
#include "screens/dashboard/app_menu_bar.h"

#include "core/utils/horloge.h"
#include "screens/dashboard/boutons_barre.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/nom_coupe.h"
#include "services/base/auth_service.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The gold accent and the bar's fill, the same in both themes.
const QColor accent = AppTheme::courant().secondaire;
const QColor fondBarre = AppTheme::courant().barreMenu;

// A transparent area that closes the open drop-down when clicked.
class Barriere : public QWidget {
public:
    Barriere(QWidget* parent, std::function<void()> fermer) : QWidget(parent), fermer_(std::move(fermer))
    {
        setObjectName(QStringLiteral("barriereMenu"));
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // Accepted so that the press stops here and does not travel on to the window beneath.
        e->accept();
        // The callback ends in `retirerCouches`, which hides this widget but defers its deletion,
        // so the handler can still return normally.
        if (fermer_) fermer_();
    }

private:
    std::function<void()> fermer_;
};

// One entry of a drop-down: 36 px, its icon and label, lit while the pointer is over it.
class LigneMenu : public QWidget {
public:
    // Colours are fixed at construction; `_open` builds new rows each time, which is how they pick
    // up the current theme.
    LigneMenu(const NavSousItem& entree, bool sombre, std::function<void()> choisir, QWidget* parent)
        : QWidget(parent), sombre_(sombre), choisir_(std::move(choisir))
    {
        setObjectName(QStringLiteral("entree_%1_%2").arg(entree.groupIndex).arg(entree.tabIndex));
        setFixedHeight(36);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        const QColor texte = (sombre ? AppTheme::dark() : AppTheme::light()).texte;
        auto* d = new QHBoxLayout(this);
        d->setContentsMargins(14, 0, 18, 0);
        d->setSpacing(10);
        auto* icone = new QLabel(this);
        icone->setPixmap(iconeNavigation(entree.icon, texte).pixmap(18, 18));
        libelle_ = new QLabel(entree.label, this);
        libelle_->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(texte.name()));
        d->addWidget(icone);
        d->addWidget(libelle_, 1);
    }
    bool survole() const { return survole_; }
    QString libelle() const { return libelle_->text(); }

protected:
    void enterEvent(QEnterEvent*) override
    {
        survole_ = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        survole_ = false;
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!survole_) return;
        QPainter p(this);
        p.fillRect(rect(), sombre_ ? AppTheme::alpha(AppTheme::courant().surPlein, 20) : AppTheme::alpha(AppTheme::courant().ombre, 14));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Acts on release inside the row, so pressing and then sliding off cancels the choice.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && choisir_) choisir_();
    }

private:
    bool sombre_;
    bool survole_ = false;
    std::function<void()> choisir_;
    QLabel* libelle_;
};

// The group button: 13 px label, bold white with a gold line under it when active. Where the
// bar is too narrow for every label, it shows the group's icon alone, its label as tooltip.
class BoutonGroupe : public QPushButton {
public:
    static constexpr int largeurIcone = 48; // the icon and the 12 px padding on each side

    BoutonGroupe(const QString& libelle, const QString& icone, std::function<void()> survol, QWidget* parent)
        : QPushButton(parent), libelle_(libelle), icone_(icone), survol_(std::move(survol))
    {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        // A click on a group leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
        setIconSize(QSize(20, 20));
        setAccessibleName(libelle);
        // As wide as its bold label, so that the bar does not shift when it becomes active.
        QFont gras = font();
        gras.setPixelSize(13);
        gras.setBold(true);
        // 28 is the 12 px padding on both sides plus 4 spare: a label 70 px wide gives a button of
        // 98.
        largeurLibelle_ = QFontMetrics(gras).horizontalAdvance(libelle) + 28;
        // Sets the text and the fixed width, so `largeurLibelle_` must be known by now.
        setIconeSeule(false);
    }
    int largeurLibelle() const { return largeurLibelle_; }
    bool iconeSeule() const { return iconeSeule_; }
    void setIconeSeule(bool seule)
    {
        iconeSeule_ = seule;
        // Qt takes a lone "&" in a button's text as a shortcut mark; doubled, it is drawn as one.
        // The replacement works on a copy because `libelle_` also serves as the tooltip.
        setText(seule ? QString() : QString(libelle_).replace(QLatin1Char('&'), QStringLiteral("&&")));
        setToolTip(seule ? libelle_ : QString());
        setFixedWidth(seule ? largeurIcone : largeurLibelle_);
        majIcone();
    }
    void setActif(bool actif)
    {
        actif_ = actif;
        majIcone();
        setProperty("actif", actif);
        // The inactive border is transparent rather than absent, so the label does not jump by 2
        // px when the gold line appears. `rgba` is given the opacity as a fraction and `alpha` in
        // 255ths: 170 / 255.0 here matches the 170 of `majIcone`, and text and icon fade alike.
        setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 0; background: transparent; "
                                     "padding: 0 12px; font-size: 13px; color: %1; font-weight: %2; "
                                     "border-bottom: 2px solid %3; }")
                          .arg(actif ? AppTheme::courant().surPlein.name() : AppTheme::rgba(AppTheme::courant().surPlein, 170 / 255.0),
                               actif ? QStringLiteral("700") : QStringLiteral("400"),
                               actif ? accent.name() : QStringLiteral("transparent")));
    }
    bool actif() const { return actif_; }

protected:
    void enterEvent(QEnterEvent* e) override
    {
        QPushButton::enterEvent(e);
        if (survol_) survol_();
    }

private:
    void majIcone()
    {
        // The tint depends on both the mode and the active state, so both setters call this; with
        // the label showing, an empty icon removes the previous one.
        setIcon(iconeSeule_ ? iconeNavigation(icone_, actif_ ? AppTheme::courant().surPlein : AppTheme::alpha(AppTheme::courant().surPlein, 170)) : QIcon());
    }

    QString libelle_;
    QString icone_;
    std::function<void()> survol_;
    bool actif_ = false;
    bool iconeSeule_ = false;
    int largeurLibelle_ = 0;
};

} // namespace

// The timer is only prepared here; `showEvent` starts it and `hideEvent` stops it, so a clock that
// `disposer` hides for lack of room does not tick.
HorlogeBarre::HorlogeBarre(QWidget* parent) : QWidget(parent), texte_(new QLabel(this)), minuterie_(new QTimer(this))
{
    setObjectName(QStringLiteral("horloge"));
    auto* d = new QHBoxLayout(this);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(6);
    auto* icone = new QLabel(this);
    icone->setPixmap(pixmapGlypheNav(GlypheNav::horloge, 16, AppTheme::alpha(AppTheme::courant().surPlein, 180)));
    QFont police;
    police.setFamilies({QStringLiteral("DSEG7Classic"), QStringLiteral("Consolas"), QStringLiteral("monospace")});
    police.setStyleHint(QFont::Monospace);
    police.setPixelSize(20);
    texte_->setFont(police);
    texte_->setObjectName(QStringLiteral("texteHorloge"));
    texte_->setStyleSheet(QStringLiteral("color: palette(highlighted-text);"));
    d->addWidget(icone);
    d->addWidget(texte_);
    minuterie_->setInterval(1000);
    connect(minuterie_, &QTimer::timeout, this, &HorlogeBarre::rafraichir);
    // Gives the label its text before the first display, because `disposer` measures the clock's
    // size hint while the bar is still being built.
    rafraichir();
}

void HorlogeBarre::rafraichir() { texte_->setText(Horloge::maintenant().toString(QStringLiteral("HH:mm:ss"))); }

void HorlogeBarre::showEvent(QShowEvent* evenement)
{
    QWidget::showEvent(evenement);
    // The first tick comes a second after the start; without this the clock would reappear with
    // the time at which it was hidden.
    rafraichir();
    minuterie_->start();
}

void HorlogeBarre::hideEvent(QHideEvent* evenement)
{
    QWidget::hideEvent(evenement);
    minuterie_->stop();
}

AppMenuBar::AppMenuBar(AuthService& auth, int groupeCourant, Navigation naviguer,
                       std::function<void()> basculerTheme, bool sombre, bool modeVenteCaisse, QWidget* parent)
    : QWidget(parent), auth_(auth), groupeCourant_(groupeCourant), naviguer_(std::move(naviguer)), sombre_(sombre)
{
    setObjectName(QStringLiteral("appMenuBar"));
    setFixedHeight(hauteur);
    // The groups are fixed for the life of the bar: positions index this list, and nothing
    // rebuilds it when the session changes.
    groupes_ = buildNavGroups(auth_.profilNavigation(modeVenteCaisse));
    const SessionAuth session = auth_.session();

    auto* d = new QHBoxLayout(this);
    d->setContentsMargins(0, 0, 10, 1);
    d->setSpacing(0);
    d->addSpacing(8);
    // Position n stands for the n-th group of the navigation (1, 2, 10, 11, 8, 12, 9, 13).
    for (int position = 0; position < nombrePositions && position < groupes_.size(); ++position) {
        const NavGroup& g = groupes_.at(position);
        // Group 13 depends on its entries alone and group 8 on the access right alone, even with
        // no entries; the others need both.
        const bool montre = g.index == 13   ? !g.items.isEmpty()
                            : g.index == 8 ? session.hasAccess(8)
                                           : session.hasAccess(g.index) && !g.items.isEmpty();
        if (!montre) {
            // The null keeps `boutons_` in step with `groupes_`, so that one position serves for
            // both. Loops over the buttons must skip it.
            boutons_.append(nullptr);
            continue;
        }
        auto* bouton = new BoutonGroupe(
            g.label, g.icon,
            [this, position] {
                // Hovering only moves a drop-down that is already open; the first one takes a
                // click.
                if (positionOuverte_ >= 0 && positionOuverte_ != position) _open(position);
            },
            this);
        bouton->setObjectName(QStringLiteral("groupe_%1").arg(g.index));
        connect(bouton, &QPushButton::clicked, this, [this, position] {
            // The barrier starts below the bar, so a second click on the open group reaches this
            // button and closes the panel.
            if (positionOuverte_ == position) _close();
            else _open(position);
        });
        boutons_.append(bouton);
        d->addWidget(bouton);
    }
    d->addStretch(1);
    horloge_ = new HorlogeBarre(this);
    d->addWidget(horloge_);
    // Equal stretches on both sides put the clock in the middle of the space left between the
    // groups and the right-hand block.
    d->addStretch(1);

    // The shop's name as typed, cut with an ellipsis at the width `disposer` gives it.
    boutique_ = new NomCoupe(QString(), this);
    boutique_->setObjectName(QStringLiteral("nomBoutique"));
    boutique_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // its width is set by `disposer`
    boutique_->setFixedHeight(24);
    boutique_->setContentsMargins(10, 0, 10, 0);
    boutique_->setStyleSheet(QStringLiteral("QLabel { color: palette(highlighted-text); background: %1; "
                                            "border-radius: 10px; font-size: 12px; }")
                                 .arg(AppTheme::rgba(AppTheme::courant().surPlein, 24 / 255.0)));
    d->addWidget(boutique_);
    d->addSpacing(6);
    const QColor icones = AppTheme::alpha(AppTheme::courant().surPlein, 210);
    theme_ = creerBoutonTheme(this, sombre_, icones, std::move(basculerTheme));
    d->addWidget(theme_);
    boutonNotifications_ = creerBoutonNotifications(this, icones);
    d->addWidget(boutonNotifications_);
    menuUtilisateur_ = new MenuUtilisateur(28, 32, this);
    connect(menuUtilisateur_, &MenuUtilisateur::changerMotDePasse, this, &AppMenuBar::changerMotDePasseDemande);
    connect(menuUtilisateur_, &MenuUtilisateur::deconnexion, this, &AppMenuBar::deconnexionDemandee);
    d->addSpacing(4);
    d->addWidget(menuUtilisateur_);
    // Leads to `disposer`, which measures the clock, the theme button, the bell and the user menu;
    // all must exist by now.
    majBoutique();
    majBoutons();
    // Only the right-hand block follows the session.
    connect(&auth_, &AuthService::changed, this, &AppMenuBar::majBoutique, Qt::QueuedConnection);
}

// The layers are children of the window and would otherwise outlive the bar.
AppMenuBar::~AppMenuBar() { retirerCouches(); }

void AppMenuBar::majBoutique()
{
    const std::optional<QString> nom = auth_.boutiqueNom();
    const QString texte = nom && !nom->isEmpty() ? *nom : QStringLiteral("TARMELON");
    // A session change that keeps the name costs no new layout.
    if (texte == boutique_->nom()) return;
    boutique_->setNom(texte);
    disposer();
}

// What the width holds, in this order of preference: the groups' labels with the clock; the
// labels without the clock; the groups' icons with the clock; the icons alone. The shop's
// name takes what is left, up to `largeurNomMax`, and is never narrower than `largeurNomMin`
// (or its own width when shorter): nothing overlaps from 700 px on, whatever the groups.
void AppMenuBar::disposer()
{
    const QMargins marges = layout()->contentsMargins();
    // The 8 is the spacing placed before the first group in the constructor.
    const int disponible = width() - marges.left() - marges.right() - 8;
    int libelles = 0, icones = 0;
    for (QPushButton* b : std::as_const(boutons_)) {
        if (!b) continue;
        libelles += static_cast<BoutonGroupe*>(b)->largeurLibelle();
        icones += BoutonGroupe::largeurIcone;
    }
    // The 6 and the 4 repeat the spacings added in the constructor around these controls; change
    // them together.
    const int droite = 6 + theme_->sizeHint().width() + boutonNotifications_->sizeHint().width() + 4
                       + menuUtilisateur_->sizeHint().width();
    const int horloge = horloge_->sizeHint().width() + 16; // and some room on each side
    const QFontMetrics metriques(boutique_->font());
    // 20 px for the label's side margins and 1 spare, so that a name with enough room is not cut.
    const int nomVoulu = std::min(metriques.horizontalAdvance(boutique_->nom()) + 21, largeurNomMax);
    const int nomMin = std::min(nomVoulu, largeurNomMin);

    struct Choix {
        bool iconeSeule;
        bool avecHorloge;
    };
    // Icons without the clock is also the fallback when none of the four fits.
    Choix retenu{true, false};
    // Say 800 px are available, with labels 600, icons 384, right-hand block 150, clock 120 and
    // `nomMin` 60. Labels with the clock need 930 and labels alone 810, both too much; icons with
    // the clock need 714 and are kept. The name may then take up to 800 - 654 = 146.
    for (const Choix c : {Choix{false, true}, Choix{false, false}, Choix{true, true}, Choix{true, false}}) {
        const int fixe = (c.iconeSeule ? icones : libelles) + droite + (c.avecHorloge ? horloge : 0);
        if (fixe + nomMin <= disponible) {
            retenu = c;
            break;
        }
    }
    const int fixe = (retenu.iconeSeule ? icones : libelles) + droite + (retenu.avecHorloge ? horloge : 0);
    for (QPushButton* b : std::as_const(boutons_))
        if (b) static_cast<BoutonGroupe*>(b)->setIconeSeule(retenu.iconeSeule);
    horloge_->setVisible(retenu.avecHorloge);
    // A choice that fits leaves at least `nomMin`; the lower bound of 24 matters only when nothing
    // fitted. It never exceeds `nomVoulu`, as `std::clamp` requires.
    boutique_->setFixedWidth(std::clamp(disponible - fixe, std::min(nomMin, 24), nomVoulu));
}

bool AppMenuBar::groupesEnIcones() const
{
    // `disposer` gives all the buttons the same mode, so the first one present answers for the
    // rest; with no button the answer is false.
    for (QPushButton* b : boutons_)
        if (b) return static_cast<BoutonGroupe*>(b)->iconeSeule();
    return false;
}

void AppMenuBar::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    disposer();
}

// Two buttons can be lit at once: the current group and the one whose drop-down is open.
void AppMenuBar::majBoutons()
{
    for (int position = 0; position < boutons_.size(); ++position)
        if (auto* b = static_cast<BoutonGroupe*>(boutons_.at(position)))
            b->setActif(groupes_.at(position).index == groupeCourant_ || position == positionOuverte_);
}

// Null has two meanings for the caller: a position out of range, or a group that is not shown.
QPushButton* AppMenuBar::boutonPosition(int position) const
{
    return position >= 0 && position < boutons_.size() ? boutons_.at(position) : nullptr;
}

void AppMenuBar::setGroupeCourant(int groupe)
{
    // Setting the same group again returns here and leaves an open drop-down alone.
    if (groupe == groupeCourant_) return;
    groupeCourant_ = groupe;
    majBoutons();
    // Navigated some other way while a drop-down was open: it closes after this frame.
    if (positionOuverte_ >= 0) QTimer::singleShot(0, this, &AppMenuBar::_close);
}

void AppMenuBar::setSombre(bool sombre)
{
    // Kept for the next `_open`, which colours the panel from it; the bar itself is painted the
    // same in both themes, so only the switch is refreshed now.
    sombre_ = sombre;
    majBoutonTheme(theme_, sombre, AppTheme::alpha(AppTheme::courant().surPlein, 210));
}

void AppMenuBar::paintEvent(QPaintEvent*)
{
    // Always dark, in both themes, with a thin light line along the bottom.
    QPainter p(this);
    p.fillRect(rect(), fondBarre);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppTheme::alpha(AppTheme::courant().surPlein, 40));
}

void AppMenuBar::hideEvent(QHideEvent* evenement)
{
    QWidget::hideEvent(evenement);
    // The layers hang from the window, so hiding the bar alone would leave them on screen.
    if (positionOuverte_ >= 0) _close();
}

void AppMenuBar::retirerCouches()
{
    // A bar without a parent is its own window, and `_open` never puts a filter on it. Qt ignores
    // the removal when no filter is in place.
    if (QWidget* f = window(); f && f != this) f->removeEventFilter(this);
    // Forgotten before they are hidden: hiding the layer under the pointer makes Qt send the
    // widget now under it an enter event at once, which may open a drop-down again.
    const QPointer<QWidget> couches[] = {panneau_, barriere_};
    panneau_.clear();
    barriere_.clear();
    // Later: the layer may be the one whose click is being handled.
    for (const QPointer<QWidget>& couche : couches) {
        // Null when no drop-down was open, or when the window has already deleted the layer.
        if (!couche) continue;
        couche->hide();
        couche->deleteLater();
    }
}

void AppMenuBar::_open(int position)
{
    // The enter event sent while the old layers go (see retirerCouches) asks for this very
    // opening again: one drop-down at a time, never one left behind untracked.
    if (ouverture_) return;
    ouverture_ = true;
    // Lowers the flag on the early return below as well; left raised, it would block each later
    // opening.
    const auto fin = qScopeGuard([this] { ouverture_ = false; });
    retirerCouches();
    QPushButton* bouton = boutonPosition(position);
    QWidget* fenetre = window();
    // The layers need a window other than the bar as their parent, and a visible button to hang
    // from.
    if (!bouton || !bouton->isVisible() || !fenetre || fenetre == this) return;
    const QPoint coin = bouton->mapTo(fenetre, QPoint(0, 0));
    // The bar's lower edge in window coordinates. The barrier begins there, which keeps the group
    // buttons open to clicks and hovering.
    const int basBarre = mapTo(fenetre, QPoint(0, height())).y();

    // The layers belong to the window: they must not reach a bar that is gone.
    const QPointer<AppMenuBar> barre(this);
    barriere_ = new Barriere(fenetre, [barre] {
        if (barre) barre->_close();
    });
    barriere_->setGeometry(0, basBarre, fenetre->width(), qMax(0, fenetre->height() - basBarre));

    auto* panneau = new QFrame(fenetre);
    panneau->setObjectName(QStringLiteral("panneauMenu"));
    panneau->setStyleSheet(QStringLiteral("#panneauMenu { background: %1; border: 1px solid %2; border-radius: 8px; }")
                               .arg((sombre_ ? AppTheme::dark() : AppTheme::light()).surface.name(),
                                    (sombre_ ? AppTheme::dark() : AppTheme::light()).bordure.name()));
    auto* liste = new QVBoxLayout(panneau);
    liste->setContentsMargins(1, 6, 1, 6);
    liste->setSpacing(0);
    for (const NavSousItem& entree : groupes_.at(position).items) {
        // Copied out so that the callback holds plain numbers and not a reference to the loop's
        // entry.
        const int g = entree.groupIndex, o = entree.tabIndex;
        liste->addWidget(new LigneMenu(entree, sombre_,
                                       [barre, g, o] {
                                           if (!barre) return;
                                           // Closed before navigating: a `setGroupeCourant`
                                           // reached from the callback then finds no drop-down
                                           // open and schedules no second closing.
                                           barre->_close();
                                           if (barre->naviguer_) barre->naviguer_(g, o);
                                       },
                                       panneau));
    }
    // No layout of the window manages the panel, so it must take its size from its own rows and be
    // placed by hand.
    panneau->adjustSize();
    panneau->move(coin.x(), coin.y() + bouton->height());
    panneau_ = panneau;

    barriere_->show();
    // Raised before the panel, which must end on top: the other way round, the barrier would take
    // the clicks meant for the entries.
    barriere_->raise();
    panneau_->show();
    panneau_->raise();
    // Lets `eventFilter` stretch the barrier when the window is resized while the drop-down is
    // open.
    fenetre->installEventFilter(this);
    positionOuverte_ = position;
    majBoutons();
}

void AppMenuBar::_close()
{
    // Finds nothing to remove if the drop-down has gone in the meantime, as can happen with the
    // delayed call from `setGroupeCourant`; the buttons are then merely refreshed.
    retirerCouches();
    positionOuverte_ = -1;
    majBoutons();
}

bool AppMenuBar::eventFilter(QObject* objet, QEvent* evenement)
{
    // Only the barrier depends on the window's size; the panel keeps the place `_open` gave it.
    if (objet == window() && evenement->type() == QEvent::Resize && barriere_) {
        const int basBarre = mapTo(window(), QPoint(0, height())).y();
        barriere_->setGeometry(0, basBarre, window()->width(), qMax(0, window()->height() - basBarre));
    }
    // The event is only observed: the base class returns false, so the window still handles its
    // own resize.
    return QWidget::eventFilter(objet, evenement);
}
