/*
 * Builds the pieces that several screens share: full-page messages, the cash-desk alert, the
 * watermark, form lines and buttons, tab bars and row badges. The builder functions create their
 * widgets under the parent they are given and hand them back for the caller to place and connect.
 * Colours meant to follow the theme are set inside a `suivreTheme` callback, whereas the alert
 * reads the current theme once and the watermark waits for `setSombre`. Both full-page views go
 * through `remplirVueCentree`, and both badge overloads end in `peindreForme`.
 */
#include "screens/shared/vues_partagees.h"

#include "core/data/droits.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "services/base/auth_service.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/responsive.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// `opacite` runs from 0 to 1 and replaces the colour's own alpha.
QColor attenue(const AppTheme& t, double opacite)
{
    QColor c = t.texteSecondaire;
    c.setAlphaF(opacite);
    return c;
}

// Glyph, bold title and text, centred one under the other; the caller may insert below the
// text at the place answered.
int remplirVueCentree(QWidget* vue, Glyphe glyphe, const QString& titre, const QString& texte)
{
    auto* disposition = new QVBoxLayout(vue);
    disposition->addStretch();
    auto* icone = new QLabel(vue);
    icone->setAlignment(Qt::AlignCenter);
    auto* libelleTitre = libelleBrut(new QLabel(titre, vue));
    libelleTitre->setObjectName(QStringLiteral("titre"));
    libelleTitre->setAlignment(Qt::AlignCenter);
    QFont police = libelleTitre->font();
    police.setBold(true);
    police.setPointSizeF(police.pointSizeF() * 1.3);
    libelleTitre->setFont(police);
    auto* libelleTexte = libelleBrut(new QLabel(texte, vue));
    libelleTexte->setObjectName(QStringLiteral("texte"));
    libelleTexte->setAlignment(Qt::AlignCenter);
    suivreTheme(vue, [icone, libelleTexte, glyphe](const AppTheme& t) {
        icone->setPixmap(pixmapGlyphe(glyphe, 72, attenue(t, 0.4)));
        // The text in the muted colour itself: a fainter one would not read (4.5:1).
        libelleTexte->setStyleSheet(QStringLiteral("color: %1;").arg(t.texteSecondaire.name()));
    });
    libelleTexte->setWordWrap(true);
    disposition->addWidget(icone);
    disposition->addSpacing(12);
    disposition->addWidget(libelleTitre);
    disposition->addWidget(libelleTexte);
    // Taken before the closing stretch is added: stretch, icon, spacing, title and text fill
    // places 0 to 4, so this is 5. Whatever is inserted there lands right under the text and
    // pushes the stretch down, which keeps the whole group centred.
    const int suite = disposition->count();
    disposition->addStretch();
    return suite;
}

// The watermark of FiligraneBackground, for one theme.
class FiligranePatternPainter {
public:
    explicit FiligranePatternPainter(bool sombre) : sombre_(sombre) {}

    void peindre(QPainter& p, const QSizeF& taille) const
    {
        QColor couleur = (sombre_ ? AppTheme::dark() : AppTheme::light()).texte;
        couleur.setAlphaF(sombre_ ? 0.07 : 0.055);
        // One drawing of the glyph, reused for every point.
        const QPixmap glyphe = pixmapGlyphe(Glyphe::panier, 38, couleur);
        for (const FiligraneBackground::Point& point : FiligraneBackground::grille(taille)) {
            p.save();
            // The origin moves to the point before the turn, and the 38 px glyph starts at -19,
            // half its side, so that each one turns about its own centre. Without the save and
            // restore the shifts and turns would add up from point to point.
            p.translate(point.centre);
            p.rotate(-30.0);
            p.drawPixmap(QPointF(-19, -19), glyphe);
            p.restore();
        }
    }

private:
    bool sombre_;
};

} // namespace

namespace {
// The settings' cash-desk page, which lists, creates and renames the desks.
constexpr int codePageCaisses = 905;
} // namespace

// A session without a role counts as an empty one. Access to the page alone is enough for `gere`
// and for the button, while an administrator for whom `hasSousAccess` answers false gets the
// manager's text without the button.
AccesCaisses AccesCaisses::pour(const SessionAuth& session, std::function<void()> ouvrirCaisses)
{
    const QString role = session.role.value_or(QString());
    const bool pageCaisses = session.hasSousAccess(codePageCaisses);
    AccesCaisses acces;
    acces.gere = Droits::estAdministrateur(role) || pageCaisses;
    acces.compteInstallation = Droits::estSuperAdmin(role);
    if (pageCaisses) acces.ouvrirCaisses = std::move(ouvrirCaisses);
    return acces;
}

QString CaisseRequiseView::texte(const AccesCaisses& acces)
{
    // Tested first: `compteInstallation` changes the text only when `gere` is set too, and a
    // default `AccesCaisses` ends here.
    if (!acces.gere)
        return QStringLiteral("Votre compte n'est rattaché à aucune caisse.\n"
                              "Contactez un administrateur pour vous en assigner une.");
    const QString ou = QStringLiteral("Créez une caisse dans Paramètres ▸ Caisse de vente, puis rattachez-la à un "
                                      "caissier dans Paramètres ▸ Utilisateurs.");
    if (acces.compteInstallation)
        return QStringLiteral("Le compte de l'installation n'est rattaché à aucune caisse et ne figure pas dans la "
                              "liste des utilisateurs : la vente se fait depuis le compte d'un caissier.\n")
               + ou;
    return QStringLiteral("Votre compte n'est rattaché à aucune caisse.\n") + ou;
}

CaisseRequiseView::CaisseRequiseView(QWidget* parent, AccesCaisses acces) : QWidget(parent)
{
    const int place = remplirVueCentree(this, Glyphe::caisse, QStringLiteral("Aucune caisse assignée"), texte(acces));
    if (!acces.ouvrirCaisses) return;
    auto* bouton = new QPushButton(QStringLiteral("Ouvrir Paramètres ▸ Caisse de vente"), this);
    bouton->setObjectName(QStringLiteral("boutonOuvrirCaisses"));
    bouton->setProperty("plein", true);
    // The callback is moved only now, after `texte(acces)` and the test above have read `acces`;
    // the connection then owns it.
    connect(bouton, &QPushButton::clicked, this, [ouvrir = std::move(acces.ouvrirCaisses)] { ouvrir(); });
    // The cast holds because `remplirVueCentree` gave this view a QVBoxLayout. With `place` at 5,
    // the spacing takes 5 and the button 6, above the closing stretch.
    auto* disposition = static_cast<QVBoxLayout*>(layout());
    disposition->insertSpacing(place, 12);
    disposition->insertWidget(place + 1, bouton, 0, Qt::AlignHCenter);
}

void alerterCaisseRequise(QWidget* contexte, const QString& message, std::function<void()> apresFermeture)
{
    auto* dialogue = new QDialog(contexte);
    dialogue->setObjectName(QStringLiteral("alerteCaisseRequise"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowTitle(QStringLiteral("Opération impossible"));
    auto* disposition = new QVBoxLayout(dialogue);
    auto* entete = new QHBoxLayout;
    auto* icone = new QLabel(dialogue);
    icone->setPixmap(pixmapGlyphe(Glyphe::caisse, 24, AppTheme::courant().erreur));
    auto* titre = new QLabel(QStringLiteral("<b>Opération impossible</b>"), dialogue);
    entete->addWidget(icone);
    entete->addWidget(titre, 1);
    disposition->addLayout(entete);
    // The message is shown as plain text, unlike the title above, whose markup is a fixed literal.
    auto* texte = libelleBrut(new QLabel(message, dialogue));
    texte->setWordWrap(true);
    disposition->addWidget(texte);
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok, dialogue);
    boutons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    QObject::connect(boutons, &QDialogButtonBox::accepted, dialogue, &QDialog::accept);
    disposition->addWidget(boutons);
    // The height of a wrapped text depends on its width, so the width is settled first.
    dialogue->setFixedWidth(int(responsiveDialogWidth(contexte, 360)));
    tenirHauteurPourLargeur(dialogue);
    QPointer<QWidget> garde(contexte);
    // `finished` comes for every way of closing, Escape included, not only for "OK". The guard
    // skips `suite` when `contexte` is gone, and also when it was null from the start.
    QObject::connect(dialogue, &QDialog::finished, dialogue, [garde, suite = std::move(apresFermeture)] {
        if (garde && suite) suite();
    });
    // Returns at once: what the caller writes after this call runs before `suite` does.
    dialogue->open();
}

EcranEnConstruction::EcranEnConstruction(const QString& titre, QWidget* parent) : QWidget(parent), titre_(titre)
{
    remplirVueCentree(this, Glyphe::chantier, titre, QStringLiteral("Module en cours de développement"));
}

FiligraneBackground::FiligraneBackground(QWidget* parent) : QWidget(parent)
{
    // The widget lies over the pages, so clicks must pass through it and no background may be
    // filled before `paintEvent`, or it would hide them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    sombre_ = AppTheme::courant().sombre;
}

void FiligraneBackground::setSombre(bool sombre)
{
    // An unchanged theme costs no repaint. Otherwise the cache is left alone here: `paintEvent`
    // sees that `cacheSombre_` differs and redraws it.
    if (sombre == sombre_) return;
    sombre_ = sombre;
    update();
}

// An area of 1000 × 840 gives 10 columns and 10 lines, so both indexes run from -2 to 12: 15 × 15
// = 225 points. Row 1, column 0 is centred on (50, 84), row 2, column 0 on (0, 168).
QList<FiligraneBackground::Point> FiligraneBackground::grille(const QSizeF& taille)
{
    const int colonnes = int(qCeil(taille.width() / 100.0));
    const int lignes = int(qCeil(taille.height() / 84.0));
    QList<Point> points;
    for (int i = -2; i <= lignes + 2; ++i) {
        const bool impaire = i % 2 != 0; // -1 is odd, -2 even
        for (int j = -2; j <= colonnes + 2; ++j)
            points.append({i, j, QPointF(j * 100.0 + (impaire ? 50.0 : 0.0), i * 84.0)});
    }
    return points;
}

void FiligraneBackground::paintEvent(QPaintEvent*)
{
    const qreal echelle = devicePixelRatioF();
    // The cache is measured in device pixels: a widget of 400 × 300 at a ratio of 2 needs 800 ×
    // 600. Moving to a screen of another ratio therefore redraws it too.
    if (cache_.isNull() || cache_.size() != size() * echelle || cacheSombre_ != sombre_) {
        cache_ = QPixmap(size() * echelle);
        // Set before the painter opens, so that the pattern is drawn in the widget's own
        // coordinates whatever the ratio.
        cache_.setDevicePixelRatio(echelle);
        // A new pixmap's content is undefined until it is filled.
        cache_.fill(Qt::transparent);
        QPainter p(&cache_);
        FiligranePatternPainter(sombre_).peindre(p, size());
        cacheSombre_ = sombre_;
        ++dessins_;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, cache_);
}

QLabel* libelleAccesRestreint(QWidget* parent)
{
    auto* restreint = new QLabel(QStringLiteral("Accès restreint"), parent);
    restreint->setObjectName(QStringLiteral("accesRestreint"));
    restreint->setAlignment(Qt::AlignCenter);
    restreint->setProperty("role", "titre");
    return restreint;
}

QLabel* libelleErreurChamp(QWidget* parent, const char* nom)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(nom));
    l->setProperty("role", "erreurChamp");
    l->hide();
    return l;
}

void montrerErreurChamp(QLabel* libelle, const QString& texte)
{
    libelle->setText(texte);
    libelle->setVisible(!texte.isEmpty());
}

// `onglet` must not have a layout yet, since this installs one.
QWidget* colonneDefilante(QWidget* onglet, int largeurMax)
{
    auto* racine = new QVBoxLayout(onglet);
    racine->setContentsMargins(0, 0, 0, 0);
    auto* defilement = new QScrollArea(onglet);
    // The page is stretched to the viewport, which gives the column a width to be centred in.
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    racine->addWidget(defilement);
    // Needs no parent: the scroll area takes ownership in `setWidget`.
    auto* page = new QWidget;
    defilement->setWidget(page);
    auto* centre = new QHBoxLayout(page);
    auto* colonne = new QWidget(page);
    colonne->setMaximumWidth(largeurMax);
    // Added without an alignment, a widget held at its maximum width sits in the middle: 600 in a
    // page of 1000 leaves 200 on each side.
    centre->addWidget(colonne);
    return colonne;
}

EnteteDialogue enteteDialogue(QWidget* parent, Glyphe glyphe, const QString& titre)
{
    // Has no parent until the caller adds it to a layout, so it must be added for its widgets to
    // be placed.
    auto* disposition = new QHBoxLayout;
    auto* icone = new QLabel(parent);
    suivreTheme(icone, [icone, glyphe](const AppTheme& t) { icone->setPixmap(pixmapGlyphe(glyphe, 22, t.primaire)); });
    auto* libelle = new QLabel(titre, parent);
    libelle->setObjectName(QStringLiteral("titreDialogue"));
    libelle->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    disposition->addWidget(icone);
    disposition->addWidget(libelle, 1);
    return {disposition, icone, libelle};
}

BoutonsFormulaire boutonsFormulaire(QWidget* parent, const OptionsBoutonsFormulaire& options)
{
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), parent);
    annuler->setObjectName(options.nomAnnuler);
    auto* enregistrer = new QPushButton(options.texte, parent);
    // The icon comes from the parent's style, so `parent` must not be null unless `icone` is
    // emptied; the default options set one.
    if (options.icone) enregistrer->setIcon(parent->style()->standardIcon(*options.icone));
    enregistrer->setObjectName(options.nomPrincipal);
    enregistrer->setProperty("plein", true);
    enregistrer->setDefault(options.parDefaut);
    boutons->addWidget(annuler);
    boutons->addWidget(enregistrer);
    return {boutons, annuler, enregistrer};
}

QTabBar* nouvelleBarreOnglets(QWidget* parent, const QString& nom, const QList<QPair<QString, QString>>& onglets)
{
    auto* barre = new QTabBar(parent);
    barre->setObjectName(nom);
    barre->setExpanding(false);
    barre->setUsesScrollButtons(true);
    barre->setDrawBase(false);
    // A bar created empty follows no theme from here: the icons of tabs added later are up to the
    // caller.
    if (onglets.isEmpty()) return barre;
    for (const auto& onglet : onglets) barre->addTab(onglet.first);
    // The list is copied into the callback and matched to the tabs by index, so inserting or
    // moving a tab afterwards would put icons on the wrong ones.
    suivreTheme(barre, [barre, onglets](const AppTheme& t) {
        for (int i = 0; i < onglets.size(); ++i) barre->setTabIcon(i, iconeNavigation(onglets.at(i).second, t.primaire));
    });
    return barre;
}

namespace {

void peindreForme(QPainter* p, const QRect& zone, const QString& texte, const QColor& fond, const QColor& encre, const QFont& police,
                  Qt::Alignment alignement, FormePastille forme)
{
    // A text 40 px wide with a margin of 14 gives a badge of 54; in a zone 100 wide starting at 0
    // it begins at 23. The text is not shortened, so a long one makes a badge wider than its zone.
    const QFontMetrics fm(police);
    const int l = fm.horizontalAdvance(texte) + forme.marge;
    const int h = fm.height() + 4;
    // The middle is the default, kept when `alignement` names neither left nor right.
    int x = zone.left() + (zone.width() - l) / 2;
    if (alignement & Qt::AlignLeft) x = zone.left();
    if (alignement & Qt::AlignRight) x = zone.right() - l;
    const QRect r(x, zone.center().y() - h / 2, l, h);
    // A negative radius becomes half the height: a badge 20 px tall gets 10, which makes its ends
    // half circles.
    const qreal rayon = forme.rayon < 0 ? h / 2.0 : forme.rayon;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(fond);
    p->drawRoundedRect(r, rayon, rayon);
    p->setFont(police);
    p->setPen(encre);
    p->drawText(r, Qt::AlignCenter, texte);
    p->restore();
}

} // namespace

void peindrePastille(QPainter* p, const QRect& zone, const QString& texte, const QColor& teinte, const QFont& police,
                     Qt::Alignment alignement, FormePastille forme)
{
    // One colour serves twice, translucent as the fill and as given for the text, so the row shows
    // through the badge.
    peindreForme(p, zone, texte, AppTheme::alpha(teinte, forme.opacite), teinte, police, alignement, forme);
}

void peindrePastille(QPainter* p, const QRect& zone, const QString& texte, const TeinteRole& role, const QFont& police,
                     Qt::Alignment alignement, FormePastille forme)
{
    peindreForme(p, zone, texte, role.pale, role.texte, police, alignement, forme);
}
