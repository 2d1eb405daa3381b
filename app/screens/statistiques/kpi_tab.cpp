/*
 * Builds the key-figures tab and fills it. The constructor creates every widget once, on a stack
 * of three pages; `setDonnees` then writes new values into them and picks the page. Cards are
 * reached by their index, so the table of definitions, the rows and the values must keep the same
 * order. The last payment modes and the highlighted slice are kept, so that a pointer move or a
 * theme change can redraw the ring without the page's help. Colours are set in `suivreTheme`
 * callbacks, which take them from the theme they receive.
 */
#include "screens/statistiques/kpi_tab.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/statistiques/kpi_regles.h"
#include "screens/statistiques/legende_statistiques.h"
#include "screens/statistiques/kpi_tab_interne.h"
#include "screens/statistiques/vues_statistiques.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kpi_tab_vues {

// Starts from the widget's own font, so the family and other traits stay and only size and weight
// change.
QFont police(const QWidget* w, qreal taille, bool gras)
{
    QFont f = w->font();
    f.setPointSizeF(taille);
    f.setBold(gras);
    return f;
}

QLabel* libelle(const QString& texte, QWidget* parent, qreal taille, bool gras)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    l->setFont(police(l, taille, gras));
    return l;
}

QLabel* libelleSecondaire(const QString& texte, QWidget* parent, qreal taille)
{
    auto* l = libelle(texte, parent, taille);
    // No colour is set here: the label only carries a dynamic property that a style sheet can
    // select on.
    l->setProperty("role", QStringLiteral("secondaire"));
    return l;
}

QFrame* trait(QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setFixedHeight(1);
    suivreTheme(f, [f](const AppTheme& t) { f->setStyleSheet(QStringLiteral("background: %1;").arg(t.bordure.name())); });
    return f;
}

} // namespace kpi_tab_vues

using namespace kpi_tab_vues;

namespace {

QLabel* icone(Glyphe glyphe, int taille, const QColor& couleur, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(pixmapGlyphe(glyphe, taille, couleur));
    l->setFixedSize(taille, taille);
    return l;
}

// A section heading: capitals, 11 pt bold, spaced, muted.
QLabel* titreSection(const QString& texte, QWidget* parent)
{
    auto* l = libelleSecondaire(texte.toUpper(), parent, 11);
    QFont f = l->font();
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    l->setFont(f);
    return l;
}

// The trend of a card: its icon and "+12.5%" in green, or red when falling, on a pale tint.
class BadgeTendance : public QFrame {
public:
    explicit BadgeTendance(QWidget* parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("badgeTendance"));
        auto* ligne = new QHBoxLayout(this);
        ligne->setContentsMargins(6, 2, 6, 2);
        ligne->setSpacing(3);
        icone_ = new QLabel(this);
        texte_ = libelle(QString(), this, 9, true);
        ligne->addWidget(icone_);
        ligne->addWidget(texte_);
        suivreTheme(this, [this](const AppTheme& t) { colorer(t); });
    }
    // The direction is stored before `colorer` runs, because `colorer` reads it. It stays stored
    // so that a later theme change recolours the badge the right way, without a new figure.
    void setTendance(const KpiRegles::Tendance& t)
    {
        hausse_ = t.hausse;
        colorer(AppTheme::courant());
        texte_->setText(KpiRegles::texteBadge(t));
        setProperty("hausse", t.hausse);
    }

private:
    void colorer(const AppTheme& theme)
    {
        const TeinteRole& role = roleCouleur(theme, hausse_ ? RoleCouleur::succes : RoleCouleur::danger);
        const QColor c = role.texte;
        // The object name keeps the background and its rounded corners on the frame; the `QLabel`
        // rule reaches the children, where only the text colour is wanted.
        setStyleSheet(QStringLiteral("QFrame#badgeTendance { background: %1; border-radius: 8px; } QLabel { color: %2; }")
                          .arg(role.pale.name(), c.name()));
        icone_->setPixmap(pixmapGlyphe(hausse_ ? Glyphe::hausse : Glyphe::baisse, 12, c));
    }

    bool hausse_ = true;
    QLabel* icone_;
    QLabel* texte_;
};

// A card's figure on one line: at its size when it fits, else in a smaller font down to
// `tailleMin`, so that an amount's digits all show; only a figure too long even then is cut
// with "…". The whole figure is its tooltip.
class ValeurAjustee : public QLabel {
public:
    ValeurAjustee(qreal taille, qreal tailleMin, QWidget* parent)
        : QLabel(parent), taille_(taille), tailleMin_(tailleMin)
    {
        setTextFormat(Qt::PlainText);
        setFont(police(this, taille_, true));
        // Ignoring the width hint lets the layout impose the width, and `ajuster` then fits the
        // figure to it. With a policy that honours the hint, a long amount would push the card
        // wider instead of shrinking its font.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setValeur(const QString& valeur)
    {
        // The whole figure is kept apart from the label's text, which may be cut. Each resize
        // starts again from this copy, so a text set directly on the label would be lost at the
        // next one.
        valeur_ = valeur;
        setToolTip(valeur);
        ajuster();
    }
    // Both hints measure with the full-size font, not the current one, so the card keeps its
    // height when the figure shrinks.
    QSize sizeHint() const override { return {QFontMetrics(police(this, taille_, true)).horizontalAdvance(valeur_), hauteur()}; }
    QSize minimumSizeHint() const override { return {10, hauteur()}; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        ajuster();
    }

private:
    int hauteur() const { return QFontMetrics(police(this, taille_, true)).height(); }
    // Starts from the full size at each call, so a figure that had shrunk grows back when the card
    // widens. From 17 points with a minimum of 9, the loop goes 17, 16.5, 16 … and takes at most
    // 16 steps. It stops at the first size that fits, or at the minimum, where the text is cut if
    // it is still too wide.
    void ajuster()
    {
        const int place = contentsRect().width();
        qreal t = taille_;
        QFont f = police(this, t, true);
        while (t > tailleMin_ && QFontMetrics(f).horizontalAdvance(valeur_) > place) {
            t -= 0.5;
            f.setPointSizeF(t);
        }
        if (f != font()) setFont(f);
        // Before the layout has given a width, `place` can be 0; the full text is then set rather
        // than a lone "…", and the resize that follows fits it.
        QLabel::setText(QFontMetrics(f).horizontalAdvance(valeur_) > place && place > 0
                            ? QFontMetrics(f).elidedText(valeur_, Qt::ElideRight, place)
                            : valeur_);
    }

    QString valeur_;
    qreal taille_;
    qreal tailleMin_;
};

// A card's colour: a role where its figure says something, else a series of the palette.
struct CouleurCarte {
    std::optional<RoleCouleur> role;
    int serie = 0;
    // The role wins when there is one, and `serie` is then ignored. An entry such as `{{}, 2}` has
    // no role and takes series 2. The theme is a parameter so that the same choice can be resolved
    // again under another theme.
    const TeinteRole& teinte(const AppTheme& t) const { return role ? roleCouleur(t, *role) : serieCouleur(t, serie); }
};

// Shows one figure with its glyph, its title and, when there is one, its trend. The constructor
// fixes all but the figure and the trend, which come through `setValeur`. The badge and the
// caption under the figure appear and vanish together, as the caption only makes sense beside a
// trend.
class CarteKpi : public QFrame {
public:
    CarteKpi(const QString& titre, Glyphe glyphe, CouleurCarte accent, QWidget* parent) : QFrame(parent)
    {
        setProperty("carte", true);
        setObjectName(QStringLiteral("carteKpi"));
        setProperty("titre", titre);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(12, 12, 12, 12);
        col->setSpacing(4);
        auto* haut = new QHBoxLayout;
        auto* carre = new QLabel(this);
        carre->setFixedSize(28, 28);
        carre->setAlignment(Qt::AlignCenter);
        // The card's glyph in its colour as text, on the pale fill of that colour.
        suivreTheme(carre, [this, carre, accent, glyphe](const AppTheme& t) {
            // `accent` and `glyphe` are captured by value: they are constructor parameters, gone
            // by the time a later theme change runs this again.
            const TeinteRole& r = accent.teinte(t);
            setProperty("accent", r.texte);
            carre->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(r.pale.name()));
            carre->setPixmap(pixmapGlyphe(glyphe, 16, r.texte));
        });
        haut->addWidget(carre);
        haut->addStretch(1);
        badge_ = new BadgeTendance(this);
        haut->addWidget(badge_, 0, Qt::AlignTop);
        col->addLayout(haut);
        col->addSpacing(4);
        col->addWidget(libelleSecondaire(titre, this, 13));
        valeur_ = new ValeurAjustee(17, 9, this);
        valeur_->setObjectName(QStringLiteral("valeurKpi"));
        col->addWidget(valeur_);
        legende_ = libelleSecondaire(QStringLiteral("vs période préc."), this, 9);
        col->addWidget(legende_);
        col->addStretch(1);
        setMinimumWidth(0);
        // With no minimum and an ignored width hint, the cards of a row share its width by the
        // grid's column stretches, not by the length of their titles.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setValeur(const QString& valeur, const std::optional<KpiRegles::Tendance>& tendance)
    {
        valeur_->setValeur(valeur);
        badge_->setVisible(tendance.has_value());
        legende_->setVisible(tendance.has_value());
        if (tendance) badge_->setTendance(*tendance);
    }

private:
    ValeurAjustee* valeur_;
    BadgeTendance* badge_;
    QLabel* legende_;
};

// Four cards: one row above 700 pixels, two rows of two at 700 or less.
class Rangee4 : public QWidget {
public:
    Rangee4(const std::array<CarteKpi*, 4>& cartes, QWidget* parent) : QWidget(parent), cartes_(cartes)
    {
        setObjectName(QStringLiteral("rangee4"));
        grille_ = new QGridLayout(this);
        grille_->setContentsMargins(0, 0, 0, 0);
        // The cards are created under another parent; from here on the row owns them and deletes
        // them with itself.
        for (CarteKpi* c : cartes_) c->setParent(this);
        disposer(true);
    }
    bool surUneLigne() const { return uneLigne_; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        disposer(width() > 700);
    }

private:
    void disposer(bool uneLigne)
    {
        // Resizes come in great numbers, and only one that crosses the threshold needs a new
        // layout. The count lets an empty grid be filled even when the flag already matches.
        if (uneLigne == uneLigne_ && grille_->count() == 4) return;
        uneLigne_ = uneLigne;
        // Takes the cards out of the grid without deleting them or changing their parent, so that
        // each can go to its new cell.
        for (CarteKpi* c : cartes_) grille_->removeWidget(c);
        for (int i = 0; i < 4; ++i) {
            // A grid keeps the stretch of columns that no longer hold anything. Without this
            // reset, going from four columns to two would leave columns 2 and 3 claiming half the
            // width.
            grille_->setColumnStretch(i, 0);
            grille_->setRowStretch(i, 0);
        }
        const int ecart = uneLigne ? 12 : 10;
        grille_->setHorizontalSpacing(ecart);
        grille_->setVerticalSpacing(ecart);
        for (int i = 0; i < 4; ++i) {
            if (uneLigne) grille_->addWidget(cartes_[i], 0, i);
            else grille_->addWidget(cartes_[i], i / 2, i % 2);
        }
        const int colonnes = uneLigne ? 4 : 2;
        for (int i = 0; i < colonnes; ++i) grille_->setColumnStretch(i, 1);
    }

    std::array<CarteKpi*, 4> cartes_;
    QGridLayout* grille_;
    bool uneLigne_ = false;
};

// The net cash of the period on a diagonal gradient: green from 0 up, red below.
class CarteNet : public QWidget {
public:
    explicit CarteNet(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("carteNet"));
        auto* ligne = new QHBoxLayout(this);
        ligne->setContentsMargins(16, 14, 16, 14);
        ligne->setSpacing(12);
        ligne->addWidget(icone(Glyphe::portefeuille, 28, AppTheme::courant().surPlein, this));
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        auto* titre = libelle(QStringLiteral("Net Encaissé"), this, 14, true);
        auto* formule = libelle(QStringLiteral("Encaissé + Avoirs créés + Versement compte − Retours en espèces − "
                                               "Dépenses − Avoirs payés"),
                                this, 9);
        formule->setWordWrap(true);
        col->addWidget(titre);
        col->addWidget(formule);
        ligne->addLayout(col, 1);
        montant_ = libelle(QString(), this, 22, true);
        montant_->setObjectName(QStringLiteral("montantNet"));
        ligne->addWidget(montant_);
        suivreTheme(this, [this](const AppTheme& t) {
            // The transparent background lets the gradient from `paintEvent` show behind the
            // labels.
            setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(roleCouleur(t, RoleCouleur::succes).surPlein.name()));
        });
    }
    void setMontant(double montant)
    {
        negatif_ = montant < 0;
        setProperty("negatif", negatif_);
        montant_->setText(Formatters::montant(montant));
        // The sign also changes the gradient, which this widget paints itself; setting the label's
        // text does not ask for that repaint.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient degrade(rect().topLeft(), rect().bottomRight());
        // The role's fill, darker towards the corner: its text reads all over.
        const QColor plein = roleCouleur(negatif_ ? RoleCouleur::danger : RoleCouleur::succes).plein;
        degrade.setColorAt(0, plein);
        // `darker(125)` divides the colour's brightness by 1.25: a value of 200 becomes 160 in the
        // bottom right corner.
        degrade.setColorAt(1, plein.darker(125));
        QPainterPath chemin;
        chemin.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(chemin, degrade);
    }

private:
    QLabel* montant_;
    bool negatif_ = false;
};

// The recap: days with figures, the share encashed, the best day.
class CarteRecap : public QFrame {
public:
    explicit CarteRecap(QWidget* parent) : QFrame(parent)
    {
        setProperty("carte", true);
        setObjectName(QStringLiteral("carteRecap"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(16, 14, 16, 14);
        col->setSpacing(8);
        col->addWidget(titreSection(QStringLiteral("Récapitulatif"), this));
        // The order of these titles is that of the values in `setDonnees`, and their number must
        // not exceed the size of `valeurs_`.
        const QStringList titres = {QStringLiteral("Jours de données"), QStringLiteral("Taux d'encaissement"),
                                    QStringLiteral("Meilleure journée")};
        for (int i = 0; i < titres.size(); ++i) {
            // The rule goes between two rows, so none stands above the first.
            if (i > 0) col->addWidget(trait(this));
            auto* ligne = new QHBoxLayout;
            ligne->addWidget(libelleSecondaire(titres[i], this, 12));
            ligne->addStretch(1);
            valeurs_[i] = libelle(QString(), this, 12, true);
            valeurs_[i]->setObjectName(QStringLiteral("recap%1").arg(i));
            ligne->addWidget(valeurs_[i]);
            col->addLayout(ligne);
        }
    }
    void setDonnees(const StatKpis& kpis, const QList<StatCaveJour>& jours)
    {
        // Counts the entries of the list, whether or not their amount is 0.
        valeurs_[0]->setText(KpiRegles::texteJoursDonnees(int(jours.size())));
        valeurs_[1]->setText(KpiRegles::texteTauxEncaissement(kpis));
        valeurs_[2]->setText(KpiRegles::texteMeilleureJournee(jours));
    }

private:
    std::array<QLabel*, 3> valeurs_{};
};

} // namespace

// Holds the widgets that change after construction. The header only declares this type, which
// keeps the cards and chart classes out of it. The pointers own nothing: the widgets belong to
// their Qt parents.
struct KpiTab::Vues {
    QStackedWidget* pile = nullptr;
    QWidget* contenu = nullptr;
    std::array<CarteKpi*, 13> cartes{};
    QLabel* creances = nullptr;
    CarteNet* net = nullptr;
    QLabel* titreModes = nullptr;
    SectionModes* modes = nullptr;
    QLabel* titreCourbe = nullptr;
    CarteCourbe* courbe = nullptr;
    CarteRecap* recap = nullptr;
    // A copy of the last list received, since the highlight and the theme callback redraw the ring
    // between two calls of `setDonnees`.
    QList<StatModePaiement> modesCourants;
};

KpiTab::KpiTab(QWidget* parent) : QWidget(parent), v_(std::make_unique<Vues>())
{
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    v_->pile = new QStackedWidget(this);
    racine->addWidget(v_->pile);

    // Page 0: the first load; page 1: nothing yet; page 2: the figures.
    auto* attente = new QWidget(v_->pile);
    auto* centre = new QVBoxLayout(attente);
    auto* anneau = new AnneauProgression(36, AppTheme::courant().primaire, attente);
    anneau->setObjectName(QStringLiteral("chargementKpi"));
    suivreTheme(anneau, [anneau](const AppTheme& t) { anneau->setCouleur(t.primaire); });
    centre->addWidget(anneau, 0, Qt::AlignCenter);
    // The order of the `addWidget` calls gives the pages the indexes that `setDonnees` selects.
    v_->pile->addWidget(attente);
    v_->pile->addWidget(new QWidget(v_->pile));

    auto* defilement = new QScrollArea(v_->pile);
    // The content follows the width of the view, so narrowing the window resizes the rows of cards
    // and lets them switch to two lines.
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* cadre = new QWidget(defilement);
    auto* centrage = new QHBoxLayout(cadre);
    centrage->setContentsMargins(16, 16, 16, 16);
    v_->contenu = new QWidget(cadre);
    v_->contenu->setMaximumWidth(960);
    // The content takes the width first, up to its 960 pixels; the stretches on either side take
    // up the rest and centre it.
    centrage->addStretch(0);
    centrage->addWidget(v_->contenu, 1);
    centrage->addStretch(0);
    defilement->setWidget(cadre);
    v_->pile->addWidget(defilement);

    auto* col = new QVBoxLayout(v_->contenu);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    struct Def {
        const char16_t* titre;
        Glyphe glyphe;
        CouleurCarte accent;
    };
    // A card whose figure says something takes that role; the others a series each.
    using R = RoleCouleur;
    // The position in this table is a card's identity: the rows take 0–3, 4–7 and 8–11, card 12
    // stands alone, and `setDonnees` writes by the same indexes. Moving an entry means moving its
    // value there too.
    const Def defs[13] = {
        {u"CA Période", Glyphe::courbe, {R::marque}},
        {u"Panier moyen", Glyphe::panier, {R::information}},
        {u"Nb Ventes", Glyphe::recu, {{}, 2}},
        {u"Crédit accordé (période)", Glyphe::horloge, {R::danger}},
        {u"Ventes reçues", Glyphe::billets, {R::succes}},
        {u"Vers. Client", Glyphe::personne, {{}, 1}},
        {u"Versement compte", Glyphe::argent, {{}, 0}},
        {u"Retours", Glyphe::actualiser, {R::attention}},
        {u"Dép. Caisse", Glyphe::caisse, {{}, 5}},
        {u"Dép. Comptables", Glyphe::banque, {R::neutre}},
        {u"Bénéfice (approx.)", Glyphe::hausse, {{}, 4}},
        {u"Avoirs créés", Glyphe::plus, {{}, 6}},
        {u"Avoirs payés", Glyphe::portefeuille, {R::accent}},
    };
    for (int i = 0; i < 13; ++i)
        v_->cartes[i] = new CarteKpi(QString::fromUtf16(defs[i].titre), defs[i].glyphe, defs[i].accent, v_->contenu);

    // Takes four cards in sequence from `premier`, which must therefore be 9 at most.
    auto rangee = [&](int premier) {
        return new Rangee4({v_->cartes[premier], v_->cartes[premier + 1], v_->cartes[premier + 2],
                            v_->cartes[premier + 3]},
                           v_->contenu);
    };
    col->addWidget(rangee(0));

    auto* creances = new QFrame(v_->contenu);
    creances->setObjectName(QStringLiteral("carteCreances"));
    auto* lc = new QHBoxLayout(creances);
    lc->setContentsMargins(16, 14, 16, 14);
    lc->setSpacing(12);
    auto* iconeCreances = new QLabel(creances);
    iconeCreances->setFixedSize(26, 26);
    lc->addWidget(iconeCreances);
    auto* cc = new QVBoxLayout;
    cc->setSpacing(2);
    cc->addWidget(libelle(QStringLiteral("Créances actuelles"), creances, 13, true));
    auto* sous = libelleSecondaire(QStringLiteral("Solde clients à l'instant — hors période sélectionnée"), creances, 10);
    sous->setWordWrap(true);
    cc->addWidget(sous);
    lc->addLayout(cc, 1);
    v_->creances = libelle(QString(), creances, 20, true);
    lc->addWidget(v_->creances);
    suivreTheme(creances, [creances, iconeCreances, montant = v_->creances](const AppTheme& t) {
        const QColor rouge = roleCouleur(t, RoleCouleur::danger).texte;
        iconeCreances->setPixmap(pixmapGlyphe(Glyphe::portefeuille, 26, rouge));
        montant->setStyleSheet(QStringLiteral("color: %1;").arg(rouge.name()));
        // The selector by object name keeps the border off the labels inside the frame.
        creances->setStyleSheet(QStringLiteral("QFrame#carteCreances { background: %1; border: 1.5px solid %2; "
                                               "border-radius: 12px; }")
                                    .arg(t.surface.name(), rouge.name()));
    });
    col->addWidget(creances);

    col->addWidget(rangee(4));
    col->addWidget(rangee(8));
    col->addWidget(v_->cartes[12]);
    v_->net = new CarteNet(v_->contenu);
    col->addWidget(v_->net);

    v_->titreModes = titreSection(QStringLiteral("Répartition par mode de paiement"), v_->contenu);
    col->addWidget(v_->titreModes);
    // The section reports a slice here, and `surlignerTranche` answers by calling its `setModes`;
    // the test for an unchanged index there ends the exchange.
    v_->modes = new SectionModes([this](std::optional<int> i) { surlignerTranche(i); }, v_->contenu);
    col->addWidget(v_->modes);

    v_->titreCourbe = titreSection(QStringLiteral("Évolution du CA"), v_->contenu);
    col->addWidget(v_->titreCourbe);
    v_->courbe = new CarteCourbe(v_->contenu);
    col->addWidget(v_->courbe);

    v_->recap = new CarteRecap(v_->contenu);
    col->addWidget(v_->recap);
    col->addWidget(new LegendeStatistiques(v_->contenu));
    col->addStretch(1);

    // The gaps between the ring's slices take the card's colour.
    suivreTheme(v_->modes, [this](const AppTheme&) { v_->modes->setModes(v_->modesCourants, surlignee_); });
    // Until the first call of `setDonnees`, the tab shows the blank page.
    v_->pile->setCurrentIndex(1);
}

// Defined here, where `Vues` is complete, as the `unique_ptr` needs the full type to delete it.
KpiTab::~KpiTab() = default;

// Without figures only the page changes, and the widgets keep their old values out of sight. With
// figures, `chargement` has no effect: they stay on display during a reload instead of giving way
// to the ring of the first load. The figures' page is selected last, once everything on it is
// filled.
void KpiTab::setDonnees(const std::optional<StatKpis>& kpis, const QList<StatCaveJour>& jours,
                        const QList<StatModePaiement>& modes, bool chargement)
{
    if (!kpis) {
        v_->pile->setCurrentIndex(chargement ? 0 : 1);
        return;
    }
    using namespace KpiRegles;
    const StatKpis& k = *kpis;
    const double panier = panierMoyen(k.caTtc(), k.nbVentes());
    auto& c = v_->cartes;
    c[0]->setValeur(Formatters::montant(k.caTtc()), tendanceCa(k));
    c[1]->setValeur(Formatters::montant(panier), tendancePanier(k));
    c[2]->setValeur(QString::number(k.nbVentes()), tendanceNbVentes(k));
    c[3]->setValeur(Formatters::montant(k.creditAccorde()), std::nullopt);
    // In the order of cards 4 to 12: `autres[6]`, the profit, goes to card 10, "Bénéfice
    // (approx.)". Without a previous value to compare with, these cards get no trend.
    const double autres[9] = {k.caPaye(),         k.versementsClient(),   k.versCompte(),
                              k.retours(),        k.depensesCaisse(),     k.depensesComptables(),
                              k.benefice(),       k.avoirsCrees(),        k.avoirsPayes()};
    for (int i = 0; i < 9; ++i) c[4 + i]->setValeur(Formatters::montant(autres[i]), std::nullopt);
    v_->creances->setText(Formatters::montant(k.creances()));
    v_->net->setMontant(k.netEspeces());

    // Stored even when empty, so that a later highlight or theme change does not bring back the
    // modes of another period.
    v_->modesCourants = modes;
    v_->titreModes->setVisible(!modes.isEmpty());
    v_->modes->setVisible(!modes.isEmpty());
    v_->modes->setModes(modes, surlignee_);

    // A single day gives one point and no line, so the curve and its title are hidden and its
    // previous days are left as they are. The recap below still gets the list, even empty.
    const bool courbe = jours.size() > 1;
    v_->titreCourbe->setVisible(courbe);
    v_->courbe->setVisible(courbe);
    if (courbe) v_->courbe->setJours(jours);
    v_->recap->setDonnees(k, jours);
    v_->pile->setCurrentIndex(2);
}

void KpiTab::surlignerTranche(std::optional<int> index)
{
    // Pointer moves can report the same slice again and again; only a change redraws the ring. The
    // new index is stored before the redraw, so a call that comes back with the same one stops
    // here.
    if (index == surlignee_) return;
    surlignee_ = index;
    v_->modes->setModes(v_->modesCourants, surlignee_);
}
