/*
 * Builds the navigation panel shown in the drawer: a fixed top strip, a scrolling list of groups,
 * a help row and the user block. The constructor makes the fixed parts once, then construire fills
 * the list and the two user labels from the current session. construire runs again when the
 * session changes and when setGroupeCourant receives a different group, so no pointer to a row may
 * be kept across those calls. Rows change no page themselves: they pass a (group, tab) pair to
 * naviguer_, and the owner reports the new group back through setGroupeCourant. The open or closed
 * state of the groups lives in deplies_, outside the widgets, and so survives each rebuild.
 */
#include "screens/dashboard/app_sidebar.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "services/base/auth_service.h"
#include "screens/shared/texte_brut.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QColor accent = AppTheme::courant().secondaire; // the gold accent, the same in both themes
// Computed once, when the program's statics are initialised, like the accent above; a later change
// of theme does not recompute them.
const QColor pale = AppTheme::alpha(AppTheme::courant().surPlein, 210);
const QColor faible = AppTheme::alpha(AppTheme::courant().surPlein, 90);

// One row of the list: icon and label, marked in the accent colour when it is the current
// group; a locked row is faint and does nothing.
class LigneGroupe : public QWidget {
public:
    // The label is created without text: the full text is kept in texte_, and resizeEvent writes
    // what fits once the row has a width.
    LigneGroupe(const QString& icone, const QString& libelle, bool actif, bool verrouille, int hauteur,
                int retrait, int taillePolice, std::function<void()> action, QWidget* parent)
        : QWidget(parent), actif_(actif), action_(std::move(action))
    {
        setFixedHeight(hauteur);
        if (!verrouille && action_) setCursor(Qt::PointingHandCursor);
        // Being current wins over being locked: a locked current group has its icon and label in
        // the accent colour, and only its padlock is faint.
        const QColor couleur = actif ? accent : verrouille ? faible : pale;
        auto* d = new QHBoxLayout(this);
        // retrait pushes the row's content to the right: a group passes 0 and its icon starts at
        // 12, an entry passes 22 and starts at 34.
        d->setContentsMargins(12 + retrait, 0, 10, 0);
        d->setSpacing(10);
        auto* i = new QLabel(this);
        i->setPixmap(iconeNavigation(icone, couleur).pixmap(18, 18));
        libelle_ = new QLabel(this);
        // With the Ignored policy the label takes the width left over and asks for none, so a long
        // text cannot widen the row or the list.
        libelle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // HexArgb keeps the alpha of the pale and faint colours; the default name() would drop it
        // and the text would come out opaque.
        libelle_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                                    .arg(couleur.name(QColor::HexArgb))
                                    .arg(taillePolice)
                                    .arg(actif ? 700 : 400));
        texte_ = libelle;
        d->addWidget(i);
        d->addWidget(libelle_, 1);
        if (verrouille) {
            auto* cadenas = new QLabel(this);
            cadenas->setObjectName(QStringLiteral("cadenas"));
            cadenas->setPixmap(pixmapGlyphe(Glyphe::cadenas, 14, faible));
            d->addWidget(cadenas);
        }
        setProperty("verrouille", verrouille);
        setProperty("actif", actif);
    }
    QString texte() const { return texte_; }
    // For a row whose action needs widgets that are built after it, such as the arrow placed
    // inside a head row. It also sets the hand cursor, which the constructor leaves out when it
    // gets no action.
    void setAction(std::function<void()> action)
    {
        action_ = std::move(action);
        setCursor(Qt::PointingHandCursor);
    }
    // The cast holds because the constructor installs a QHBoxLayout and nothing replaces it.
    QHBoxLayout* disposition() const { return static_cast<QHBoxLayout*>(layout()); }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // The cut starts from the full texte_, not from what the label shows, so a row that grows
        // gets its letters back.
        libelle_->setText(libelle_->fontMetrics().elidedText(texte_, Qt::ElideRight, qMax(0, libelle_->width())));
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!actif_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fond = accent;
        fond.setAlphaF(0.12);
        QColor bord = accent;
        bord.setAlphaF(0.5);
        p.setPen(bord);
        p.setBrush(fond);
        // The half pixels centre the one-pixel border on whole pixels, which keeps it sharp under
        // antialiasing. In a row of 220 by 44 the box runs from 6.5 to 213.5 across and from 2.5
        // to 41.5 down.
        p.drawRoundedRect(QRectF(rect()).adjusted(6.5, 2.5, -6.5, -2.5), 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The release must fall inside the row, so dragging off it before letting go cancels the
        // click. The action comes last because it may navigate and rebuild the list holding this
        // row; the row lives until the deferred deletion, after this handler has returned.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && action_) action_();
    }

private:
    bool actif_;
    std::function<void()> action_;
    QLabel* libelle_;
    QString texte_;
};

// The arrow of an expandable group: down when closed, turned half a turn when open.
class Fleche : public QWidget {
public:
    // The angle starts at its final value, so a rebuilt list shows its open groups at once,
    // without replaying the turn.
    Fleche(bool ouverte, QWidget* parent) : QWidget(parent), angle_(ouverte ? 180 : 0)
    {
        setFixedSize(18, 18);
        // Clicks on the arrow go to the head row under it, which does the toggling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        animation_.setDuration(150);
        QObject::connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toReal();
            update();
        });
    }
    void tourner(bool ouverte)
    {
        animation_.stop();
        // Starting from the present angle lets a click in mid-turn reverse smoothly: at 90 on the
        // way to 180, the arrow goes from 90 back to 0.
        animation_.setStartValue(angle_);
        // QVariantAnimation interpolates only between two values of the same type, hence 180.0 and
        // 0.0 to match the qreal start value.
        animation_.setEndValue(ouverte ? 180.0 : 0.0);
        animation_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The origin moves to the middle of the 18 by 18 widget so that the rotation turns the
        // glyph about its own centre.
        p.translate(9, 9);
        p.rotate(angle_);
        peindreGlypheNav(p, GlypheNav::flecheBas, QRectF(-9, -9, 18, 18), pale);
    }

private:
    qreal angle_;
    QVariantAnimation animation_;
};

QFrame* trait(QWidget* parent)
{
    auto* t = new QFrame(parent);
    t->setFixedHeight(1);
    t->setStyleSheet(QStringLiteral("background: %1;").arg(AppTheme::rgba(AppTheme::courant().surPlein, 30 / 255.0)));
    return t;
}

} // namespace

AppSidebar::AppSidebar(AuthService& auth, int groupeCourant, Navigation naviguer, std::function<void()> fermer,
                       bool modeVenteCaisse, QWidget* parent)
    : QWidget(parent), auth_(auth), groupeCourant_(groupeCourant), naviguer_(std::move(naviguer)),
      modeVenteCaisse_(modeVenteCaisse)
{
    setObjectName(QStringLiteral("appSidebar"));
    setFixedWidth(largeur);
    auto* d = new QVBoxLayout(this);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(0);

    // Top strip: the product's tile and name, and the chevron that closes the drawer.
    auto* haut = new QWidget(this);
    haut->setFixedHeight(64);
    auto* h = new QHBoxLayout(haut);
    h->setContentsMargins(14, 0, 6, 0);
    auto* tuile = new QLabel(haut);
    tuile->setFixedSize(32, 32);
    tuile->setAlignment(Qt::AlignCenter);
    tuile->setPixmap(pixmapGlyphe(Glyphe::panier, 18, AppTheme::courant().surPlein));
    tuile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(accent.name()));
    auto* nom = new QLabel(QStringLiteral("TARMELON"), haut);
    nom->setStyleSheet(QStringLiteral("color: palette(highlighted-text); font-weight: 700; font-size: 15px;"));
    auto* fermerBouton = new QToolButton(haut);
    fermerBouton->setObjectName(QStringLiteral("boutonFermerMenu"));
    fermerBouton->setAutoRaise(true);
    fermerBouton->setIcon(iconeGlypheNav(GlypheNav::chevronGauche, pale));
    // The callback is kept by this connection alone and may be empty, in which case the chevron
    // does nothing.
    connect(fermerBouton, &QToolButton::clicked, this, [fermer = std::move(fermer)] {
        if (fermer) fermer();
    });
    h->addWidget(tuile);
    h->addSpacing(8);
    h->addWidget(nom, 1);
    h->addWidget(fermerBouton);
    d->addWidget(haut);

    auto* defilement = new QScrollArea(this);
    defilement->setObjectName(QStringLiteral("listeGroupes"));
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defilement->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; } "
        "QScrollBar:vertical { width: 6px; background: transparent; border: none; } "
        "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; } "
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }")
                                  .arg(AppTheme::rgba(AppTheme::courant().surPlein, 60 / 255.0)));
    defilement_ = defilement;
    d->addWidget(defilement, 1);

    d->addWidget(trait(this));
    // Help sits outside the scrolling list: it stays in view however long the list is, and
    // construire never touches it. It is created as not current, so it is not highlighted even
    // when group 13 is shown.
    auto* aide = new LigneGroupe(QStringLiteral("help_outline"), QStringLiteral("Aide & Contact"), false, false, 44,
                                 0, 13, [this] {
                                     if (naviguer_) naviguer_(13, 0);
                                 },
                                 this);
    aide->setObjectName(QStringLiteral("actionAide"));
    d->addWidget(aide);
    d->addWidget(trait(this));

    // The user: role and shop.
    auto* utilisateur = new QWidget(this);
    auto* u = new QHBoxLayout(utilisateur);
    u->setContentsMargins(14, 10, 10, 12);
    auto* avatar = new QLabel(utilisateur);
    avatar->setFixedSize(32, 32);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setPixmap(pixmapGlyphe(Glyphe::personne, 18, AppTheme::courant().surPlein));
    avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px;").arg(AppTheme::rgba(AppTheme::courant().surPlein, 30 / 255.0)));
    auto* textes = new QVBoxLayout;
    textes->setSpacing(0);
    role_ = libelleBrut(new QLabel(utilisateur));
    role_->setObjectName(QStringLiteral("roleUtilisateur"));
    role_->setStyleSheet(QStringLiteral("color: palette(highlighted-text); font-weight: 600;"));
    boutique_ = libelleBrut(new QLabel(utilisateur));
    boutique_->setObjectName(QStringLiteral("nomBoutique"));
    boutique_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppTheme::rgba(AppTheme::courant().surPlein, 150 / 255.0)));
    // A long shop name must not widen the block; construire cuts it to fit and puts the whole name
    // in the tooltip.
    boutique_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    textes->addWidget(role_);
    textes->addWidget(boutique_);
    u->addWidget(avatar);
    u->addLayout(textes, 1);
    d->addWidget(utilisateur);

    // Must come before construire, which reads this state to decide whether the starting group is
    // unfolded. For a group that does not expand, the entry has no effect.
    deplies_[groupeCourant_] = true;
    construire();
    // The session moved: the list and the user block are built again.
    connect(&auth_, &AuthService::changed, this, &AppSidebar::construire, Qt::QueuedConnection);
}

// Rebuilds the group list and refreshes the role and shop labels from one copy of the session, so
// they agree with each other. When a session change triggers it, the queued connection runs it
// from the event loop, after the code that emitted the signal has finished.
void AppSidebar::construire()
{
    // A new list each time; the old one goes later, since the row being clicked may be in it.
    if (QWidget* ancienne = defilement_->takeWidget()) {
        // takeWidget gives up ownership, so the old list has to be deleted here. Calling setWidget
        // without it would destroy the old list immediately, in the middle of a row's click.
        ancienne->hide();
        ancienne->setParent(nullptr);
        ancienne->deleteLater();
    }
    liste_ = new QWidget;
    liste_->setObjectName(QStringLiteral("listeGroupesContenu"));
    listeDisposition_ = new QVBoxLayout(liste_);
    listeDisposition_->setContentsMargins(0, 4, 0, 4);
    listeDisposition_->setSpacing(0);
    const SessionAuth session = auth_.session();
    const QString role = session.roleLabel();
    for (const NavGroup& g : buildNavGroups(session.profilNavigation(modeVenteCaisse_))) {
        const bool actif = g.index == groupeCourant_;
        // This test comes before the one for expandable groups, so a locked group is a single row
        // without action and its entries are not built.
        if (!session.hasAccess(g.index)) {
            auto* ligne = new LigneGroupe(g.icon, g.label, actif, true, 44, 0, 13, {}, liste_);
            ligne->setObjectName(QStringLiteral("groupe_%1").arg(g.index));
            ligne->setToolTip(QStringLiteral("Accès restreint — ") + role);
            listeDisposition_->addWidget(ligne);
            continue;
        }
        // Only these three groups unfold, and only when they have entries. Group 2 with an empty
        // list becomes a plain row leading to (2, 0).
        const bool depliable = (g.index == 1 || g.index == 2 || g.index == 11) && !g.items.isEmpty();
        if (!depliable) {
            // A copy for the lambda: g refers to an element of a temporary list that is gone once
            // the loop ends.
            const int index = g.index;
            auto* ligne = new LigneGroupe(g.icon, g.label, actif, false, 44, 0, 13,
                                          [this, index] {
                                              if (naviguer_) naviguer_(index, 0);
                                          },
                                          liste_);
            ligne->setObjectName(QStringLiteral("groupe_%1").arg(g.index));
            listeDisposition_->addWidget(ligne);
            continue;
        }
        // An expandable group: the head row opens and closes it, its entries navigate.
        auto* bloc = new QWidget(liste_);
        bloc->setObjectName(QStringLiteral("groupe_%1").arg(g.index));
        auto* b = new QVBoxLayout(bloc);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(0);
        auto* entrees = new QWidget(bloc);
        entrees->setObjectName(QStringLiteral("entrees_%1").arg(g.index));
        auto* e = new QVBoxLayout(entrees);
        e->setContentsMargins(0, 0, 0, 4);
        e->setSpacing(0);
        for (const NavSousItem& item : g.items) {
            // The destination comes from the entry itself, not from the group it is listed under.
            const int gi = item.groupIndex, o = item.tabIndex;
            auto* ligne = new LigneGroupe(item.icon, item.label, false, false, 36, 22, 12,
                                          [this, gi, o] {
                                              if (naviguer_) naviguer_(gi, o);
                                          },
                                          entrees);
            ligne->setObjectName(QStringLiteral("entree_%1_%2").arg(gi).arg(o));
            e->addWidget(ligne);
        }
        const int index = g.index;
        const bool ouvert = deplies_.value(index, false);
        // The head starts without an action because its action needs the arrow, which in turn
        // needs the head as its parent.
        auto* tete = new LigneGroupe(g.icon, g.label, actif, false, 44, 0, 13, {}, bloc);
        tete->setObjectName(QStringLiteral("tete_%1").arg(g.index));
        auto* fleche = new Fleche(ouvert, tete);
        tete->disposition()->addWidget(fleche);
        // Toggling changes the existing widgets and does not rebuild, which lets the arrow's
        // animation play. The new state goes into deplies_ so that the next construire restores
        // it. The captured pointers stay valid because the head, the arrow and the entries all
        // belong to the same block and are destroyed together.
        tete->setAction([this, index, entrees, fleche] {
            const bool nouvel = !deplies_.value(index, false);
            deplies_[index] = nouvel;
            entrees->setVisible(nouvel);
            fleche->tourner(nouvel);
        });
        entrees->setVisible(ouvert);
        b->addWidget(tete);
        b->addWidget(entrees);
        listeDisposition_->addWidget(bloc);
    }
    // Keeps the rows packed at the top when they are shorter than the visible area.
    listeDisposition_->addStretch();
    // From here the scroll area owns the list, which was created without a parent.
    defilement_->setWidget(liste_);
    // One line each, cut with an ellipsis beside the avatar.
    const int place = largeur - 80;
    // place is 220 - 80 = 140. The margins of 14 and 10 and the avatar of 32 take 56 of the 80,
    // leaving 24 for the gap beside the avatar.
    role_->setText(role_->fontMetrics().elidedText(role, Qt::ElideRight, place));
    // A missing shop name and an empty one are treated alike: the product's name stands in.
    const QString boutique = session.boutiqueNom && !session.boutiqueNom->isEmpty() ? *session.boutiqueNom
                                                                                    : QStringLiteral("TARMELON");
    boutique_->setText(boutique_->fontMetrics().elidedText(boutique, Qt::ElideRight, place));
    boutique_->setToolTip(infobulleBrute(boutique));
}

void AppSidebar::setGroupeCourant(int groupe)
{
    // Moving between tabs of one group rebuilds nothing: the scroll position stays, and a current
    // group that the user has folded stays folded.
    if (groupe == groupeCourant_) return;
    groupeCourant_ = groupe;
    deplies_[groupe] = true; // becoming the current group opens it; the others keep their state
    construire();
}

void AppSidebar::setSombre(bool sombre)
{
    // Only paintEvent reads this flag, so a repaint is enough and the rows are kept.
    sombre_ = sombre;
    update();
}

void AppSidebar::paintEvent(QPaintEvent*)
{
    // Dark blue in both themes, darker in the dark one.
    QPainter p(this);
    // The colour follows sombre_, not the application's current theme. The flag starts as false,
    // so the owner must call setSombre after creating the panel and at each switch.
    p.fillRect(rect(), (sombre_ ? AppTheme::dark() : AppTheme::light()).barreNavigation);
}
