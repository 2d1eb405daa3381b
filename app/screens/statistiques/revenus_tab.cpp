/*
 * Shows the takings of a period: a summary, a ring of payment modes with its legend and list, and
 * a bar chart of sales. The constructor builds the fixed widgets once, then `setDonnees` picks the
 * waiting or content page, drops calls that bring nothing new, and stores the lists for
 * `construire`, which refills the ring, legend, list and bars. Everything about a mode is tied by
 * its index in `modes_`: its share, its section in the ring and the enlarged copy above it. The
 * index under the pointer lives in `survol_`, which `survoler` applies again after a rebuild or a
 * change of theme.
 */
#include "screens/statistiques/revenus_tab.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "screens/statistiques/revenus_regles.h"
#include "screens/statistiques/vues_statistiques.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// The ring: a hole of radius 34, sections 44 deep around it (52 for the one under the pointer).
constexpr double rayonTrou = 34;
constexpr double rayon = rayonTrou + 44;
constexpr double rayonSurvol = rayonTrou + 52;
// 2 × 86 + 4 = 176 pixels, which leaves 2 pixels on each side of the enlarged section.
constexpr int coteAnneau = 2 * int(rayonSurvol) + 4; // room for the larger section
constexpr int hauteurBarres = 160;

// Decides whether a redraw can be skipped. The credit granted is left out, as nothing on this tab
// shows it.
bool memesJours(const QList<StatCaveJour>& a, const QList<StatCaveJour>& b)
{
    // Given both ends, std::equal finds lists of different lengths unequal and never reads past
    // the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StatCaveJour& x, const StatCaveJour& y) {
        return x.jour() == y.jour() && x.nbVentes() == y.nbVentes() && x.caTtc() == y.caTtc()
               && x.caPaye() == y.caPaye();
    });
}

// Order counts: the same modes in another order are a change, since colours, sections and lines
// follow the list.
bool memesModes(const QList<StatModePaiement>& a, const QList<StatModePaiement>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StatModePaiement& x, const StatModePaiement& y) {
        return x.mode() == y.mode() && x.montant() == y.montant() && x.nb() == y.nb();
    });
}

// The `carteStat` property is what the tab's style sheet selects to draw the background, border
// and rounded corners, so a frame made without this helper stays bare.
QFrame* carte(QWidget* parent, const char* nom)
{
    auto* c = new QFrame(parent);
    c->setObjectName(QString::fromLatin1(nom));
    c->setProperty("carteStat", true);
    return c;
}

// The small, bold and spaced title of a section, in the muted text colour.
QLabel* titreSection(const QString& texte, QWidget* parent, const char* nom)
{
    auto* l = new QLabel(texte, parent);
    l->setObjectName(QString::fromLatin1(nom));
    // The style sheet gives this role its colour only, so the size, weight and spacing have to
    // come from the font set below.
    l->setProperty("roleStat", QStringLiteral("section"));
    QFont f = l->font();
    f.setPixelSize(12);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    l->setFont(f);
    return l;
}

QLabel* secondaire(const QString& texte, QWidget* parent)
{
    auto* l = new QLabel(texte, parent);
    l->setProperty("roleStat", QStringLiteral("secondaire"));
    return l;
}

// The bars of the sales: the chart draws the bars and the grid, this view writes the labels
// under them (texts of its own, one every few bars) and holds the amount's tooltip.
class VueBarres : public QChartView {
public:
    // Builds an empty chart whose series and axes live as long as the view; `setBarres` later
    // replaces only the bar sets, so the connections made here stay valid.
    explicit VueBarres(QWidget* parent) : QChartView(new QChart, parent)
    {
        setObjectName(QStringLiteral("graphiqueBarres"));
        setRenderHint(QPainter::Antialiasing);
        setFixedHeight(hauteurBarres);
        // Without a frame, the viewport's coordinates are also the view's, which
        // `montrerInfobulle` relies on to place a child of the view.
        setFrameShape(QFrame::NoFrame);
        setStyleSheet(QStringLiteral("background: transparent;"));
        // The view takes its chart from its constructor: one given by setChart would leave the
        // view's own first chart to the caller to delete.
        QChart* c = chart();
        c->legend()->hide();
        c->setBackgroundVisible(false);
        // The 18 pixels at the bottom hold the labels that `drawForeground` writes: they start 3
        // pixels under the plot and are 14 high, 17 in all.
        c->setMargins(QMargins(4, 6, 4, 18));
        c->setBackgroundRoundness(0);
        c->setAnimationOptions(QChart::SeriesAnimations);
        c->setAnimationDuration(150);
        c->setAnimationEasingCurve(QEasingCurve::Linear);

        serie_ = new QStackedBarSeries(c);
        // The series and each axis must belong to the chart before attachAxis can link them, hence
        // add first, attach after.
        c->addSeries(serie_);
        axeX_ = new QBarCategoryAxis(c);
        axeX_->setLabelsVisible(false);
        axeX_->setGridLineVisible(false);
        axeX_->setLineVisible(false);
        c->addAxis(axeX_, Qt::AlignBottom);
        serie_->attachAxis(axeX_);
        axeY_ = new QValueAxis(c);
        axeY_->setLabelsVisible(false);
        axeY_->setLineVisible(false);
        // Dynamic ticks fall on the anchor plus multiples of the interval that `setBarres` sets,
        // so the grid starts at 0 and follows the amounts instead of splitting the range into a
        // fixed number of parts.
        axeY_->setTickType(QValueAxis::TicksDynamic);
        axeY_->setTickAnchor(0);
        c->addAxis(axeY_, Qt::AlignLeft);
        serie_->attachAxis(axeY_);

        infobulle_ = new QLabel(this);
        infobulle_->setObjectName(QStringLiteral("infobulleBarre"));
        infobulle_->setAlignment(Qt::AlignCenter);
        // A dark tip as the snack bars are, in either theme.
        const TeinteRole& bulle = roleCouleur(RoleCouleur::snack);
        infobulle_->setStyleSheet(
            QStringLiteral("background: %1; color: %2; font-weight: bold; padding: 4px 8px; border-radius: 6px;")
                .arg(AppTheme::rgba(bulle.plein, 0.92), bulle.surPlein.name()));
        infobulle_->hide();

        // Bar widths are a fraction of the slot, so a width meant in pixels has to be worked out
        // again whenever the plot changes size.
        connect(c, &QChart::plotAreaChanged, this, [this] { ajusterLargeur(); });
        connect(serie_, &QAbstractBarSeries::hovered, this, [this](bool dessus, int index) { montrerInfobulle(dessus, index); });
    }

    // Replaces all the bars. The copies in `barres_` are kept because the labels, the tooltip and
    // the bar width read them after this call. `hebdomadaire` affects only how labels are written.
    void setBarres(const QList<StatCaveJour>& barres, bool hebdomadaire)
    {
        barres_ = barres;
        hebdomadaire_ = hebdomadaire;
        const int n = int(barres.size());
        // Clearing the series also deletes its bar sets, so both are created anew.
        serie_->clear();
        auto* anciens = new QBarSet(QString(), serie_);
        auto* dernier = new QBarSet(QString(), serie_);
        QList<qreal> valeursAnciens;
        QList<qreal> valeursDernier;
        QStringList categories;
        valeursAnciens.reserve(n);
        valeursDernier.reserve(n);
        // Two stacked sets let the last bar have its own colour. Each has 0 where the other has an
        // amount: 10, 20, 30 become {10, 20, 0} and {0, 0, 30}, and each stack looks like a single
        // bar.
        for (int i = 0; i < n; ++i) {
            const bool estDernier = i == n - 1;
            valeursAnciens.append(estDernier ? 0.0 : barres.at(i).caTtc());
            valeursDernier.append(estDernier ? barres.at(i).caTtc() : 0.0);
            // The axis needs unique categories, and week labels may repeat from one year to the
            // next. The index is unique, and is never seen since the axis labels are hidden.
            categories.append(QString::number(i));
        }
        anciens->append(valeursAnciens);
        dernier->append(valeursDernier);
        // The order matters: `appliquerCouleurs` takes set 0 as the faded bars and set 1 as the
        // last one.
        serie_->append(anciens);
        serie_->append(dernier);
        axeX_->setCategories(categories);
        axeY_->setRange(0, RevenusRegles::hautEchelle(barres));
        axeY_->setTickInterval(RevenusRegles::pasGrille(barres));
        // New sets come with the chart's default colours, so this has to follow their addition to
        // the series.
        appliquerCouleurs();
        ajusterLargeur();
        // The tip may still show an amount of the former bars.
        infobulle_->hide();
    }

    // Called for new bars and for a change of theme. Before the first `setBarres` there are no
    // sets, and only the grid and label colours are taken.
    void appliquerCouleurs()
    {
        const AppTheme& t = AppTheme::courant();
        const QColor plein = t.sombre ? t.primaire.lighter(140) : t.primaire;
        QColor estompe = plein;
        estompe.setAlphaF(0.45f);
        const auto ensembles = serie_->barSets();
        if (ensembles.size() == 2) {
            ensembles.at(0)->setColor(estompe);
            ensembles.at(0)->setBorderColor(Qt::transparent);
            ensembles.at(1)->setColor(plein);
            ensembles.at(1)->setBorderColor(Qt::transparent);
        }
        axeY_->setGridLineColor(t.bordure);
        couleurTexte_ = t.texteSecondaire;
        // The labels are painted by the view and are not chart items, so the chart does not
        // repaint them for a new `couleurTexte_`.
        viewport()->update();
    }

    // Places the amount centred above its bar, kept within the view's left, right and top edges.
    // `index` is the position in `barres_`, the same in both sets.
    void montrerInfobulle(bool dessus, int index)
    {
        if (!dessus || index < 0 || index >= barres_.size()) {
            infobulle_->hide();
            return;
        }
        const double valeur = barres_.at(index).caTtc();
        infobulle_->setText(Formatters::montant(valeur));
        // The size must fit the new text before the width and height are used to place the tip.
        infobulle_->adjustSize();
        // The top of the bar goes from series values to chart, then scene, then view coordinates.
        // Category i is centred on x = i, so the index alone gives the middle of the bar.
        const QPointF haut = chart()->mapToPosition(QPointF(index, valeur), serie_);
        const QPoint ici = mapFromScene(chart()->mapToScene(haut));
        int x = ici.x() - infobulle_->width() / 2;
        // The inner maximum keeps the upper bound from falling below 0 when the tip is wider than
        // the view, as std::clamp is undefined with crossed bounds.
        x = std::clamp(x, 0, std::max(0, width() - infobulle_->width()));
        infobulle_->move(x, std::max(0, ici.y() - infobulle_->height() - 4));
        infobulle_->show();
        infobulle_->raise();
    }

protected:
    void drawForeground(QPainter* p, const QRectF& zone) override
    {
        QChartView::drawForeground(p, zone);
        const int n = int(barres_.size());
        if (n == 0)
            return;
        // The painter works in scene coordinates here, so the plot area is mapped to them first.
        const QRectF trace = chart()->mapRectToScene(chart()->plotArea());
        QFont f = font();
        f.setPixelSize(10);
        p->setFont(f);
        p->setPen(couleurTexte_);
        const double pas = trace.width() / n;
        for (int i = 0; i < n; ++i) {
            const QString texte = RevenusRegles::libelleBarre(barres_, i, hebdomadaire_);
            if (texte.isEmpty())
                continue;
            // The plot is split into n equal slots with a label at the middle of its own: 7 bars
            // over 280 pixels give slots of 40, and bar 2 is centred 100 pixels from the left. The
            // text has 48 pixels, which may overlap neighbouring slots left without a label.
            const double centre = trace.left() + (i + 0.5) * pas;
            p->drawText(QRectF(centre - 24, trace.bottom() + 3, 48, 14), Qt::AlignHCenter | Qt::AlignTop, texte);
        }
    }

private:
    // Turns the width in pixels into the fraction of a slot that the series expects: 10 bars over
    // 400 pixels have slots of 40, so 20 pixels become 0.5. A slot narrower than the bar caps it
    // at 1. With no bars or no plot area yet, the width is left as it is.
    void ajusterLargeur()
    {
        const int n = int(barres_.size());
        const double emplacement = n > 0 ? chart()->plotArea().width() / n : 0;
        if (emplacement > 0)
            serie_->setBarWidth(std::min(1.0, RevenusRegles::largeurBarre(n) / emplacement));
    }

    QStackedBarSeries* serie_;
    QBarCategoryAxis* axeX_;
    QValueAxis* axeY_;
    QLabel* infobulle_;
    QList<StatCaveJour> barres_;
    bool hebdomadaire_ = false;
    QColor couleurTexte_;
};

} // namespace

// Pointers to what later calls update. The widgets belong to their Qt parents and the pie series
// to their chart, so destroying this struct deletes none of them.
struct RevenusTab::Vues {
    QStackedWidget* pile = nullptr;
    QLabel* total = nullptr;
    QLabel* detail = nullptr;
    QWidget* blocMoyenne = nullptr;
    QLabel* moyenne = nullptr;
    QLabel* titreModes = nullptr;
    QFrame* carteAnneau = nullptr;
    QChartView* anneau = nullptr;
    QPieSeries* parts = nullptr;
    QPieSeries* survol = nullptr; // above the ring: only the section under the pointer, larger
    QWidget* legende = nullptr;
    QFrame* carteListe = nullptr;
    QLabel* titreEvolution = nullptr;
    QFrame* carteBarres = nullptr;
    VueBarres* barres = nullptr;
};

// Lays out both pages once, with no data. Sections that depend on the lists are shown or hidden
// later by `construire`, not created on demand.
RevenusTab::RevenusTab(QWidget* parent) : QWidget(parent), vues_(std::make_unique<Vues>())
{
    Vues& v = *vues_;
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    v.pile = new QStackedWidget(this);
    racine->addWidget(v.pile);

    auto* attente = new QWidget(v.pile);
    attente->setObjectName(QStringLiteral("chargementRevenus"));
    auto* centre = new QVBoxLayout(attente);
    auto* anneauAttente = new AnneauProgression(36, AppTheme::courant().primaire, attente);
    centre->addWidget(anneauAttente, 0, Qt::AlignCenter);
    // Added first, hence index 0 of the stack; the content page is index 1. `setDonnees` selects
    // them by these numbers.
    v.pile->addWidget(attente);

    auto* onglet = new QWidget(v.pile);
    onglet->setObjectName(QStringLiteral("contenuRevenus"));
    v.pile->addWidget(onglet);
    QWidget* colonne = colonneDefilante(onglet, 960);
    colonne->parentWidget()->layout()->setContentsMargins(0, 0, 0, 0); // the column's own 16 px only
    auto* pileColonne = new QVBoxLayout(colonne);
    pileColonne->setContentsMargins(16, 16, 16, 16);
    pileColonne->setSpacing(12);

    // Summary: the total collected, the days and sales behind it, the mean per day.
    auto* resume = carte(colonne, "carteResume");
    auto* ligneResume = new QHBoxLayout(resume);
    ligneResume->setContentsMargins(16, 14, 16, 14);
    auto* gauche = new QVBoxLayout;
    gauche->setSpacing(2);
    gauche->addWidget(secondaire(QStringLiteral("Total encaissé"), resume));
    v.total = new QLabel(resume);
    v.total->setObjectName(QStringLiteral("totalEncaisse"));
    QFont grand = v.total->font();
    grand.setPixelSize(26);
    grand.setBold(true);
    v.total->setFont(grand);
    gauche->addWidget(v.total);
    v.detail = secondaire(QString(), resume);
    v.detail->setObjectName(QStringLiteral("detailResume"));
    gauche->addWidget(v.detail);
    ligneResume->addLayout(gauche, 1);
    v.blocMoyenne = new QWidget(resume);
    v.blocMoyenne->setObjectName(QStringLiteral("blocMoyenne"));
    auto* droite = new QVBoxLayout(v.blocMoyenne);
    droite->setContentsMargins(0, 0, 0, 0);
    droite->setSpacing(2);
    auto* titreMoyenne = secondaire(QStringLiteral("Moy. / jour"), v.blocMoyenne);
    titreMoyenne->setAlignment(Qt::AlignRight);
    droite->addWidget(titreMoyenne);
    v.moyenne = new QLabel(v.blocMoyenne);
    v.moyenne->setObjectName(QStringLiteral("moyenneJour"));
    v.moyenne->setAlignment(Qt::AlignRight);
    QFont moyen = v.moyenne->font();
    moyen.setPixelSize(16);
    moyen.setBold(true);
    v.moyenne->setFont(moyen);
    droite->addWidget(v.moyenne);
    ligneResume->addWidget(v.blocMoyenne, 0, Qt::AlignVCenter);
    pileColonne->addWidget(resume);

    // Payment modes: the ring and its legend, then every mode with its bar.
    v.titreModes = titreSection(QStringLiteral("Répartition par mode de paiement"), colonne, "titreModes");
    pileColonne->addWidget(v.titreModes);
    v.carteAnneau = carte(colonne, "carteAnneau");
    auto* ligneAnneau = new QHBoxLayout(v.carteAnneau);
    ligneAnneau->setContentsMargins(16, 12, 16, 12);
    ligneAnneau->setSpacing(16);
    // The chart given to the view's constructor: one given by setChart would leave the view's
    // own first chart to the caller to delete.
    auto* graphe = new QChart;
    graphe->legend()->hide();
    graphe->setBackgroundVisible(false);
    graphe->setMargins(QMargins(0, 0, 0, 0));
    graphe->setBackgroundRoundness(0);
    v.anneau = new QChartView(graphe, v.carteAnneau);
    v.anneau->setObjectName(QStringLiteral("anneauModes"));
    v.anneau->setFixedSize(coteAnneau, coteAnneau);
    v.anneau->setRenderHint(QPainter::Antialiasing);
    v.anneau->setFrameShape(QFrame::NoFrame);
    v.anneau->setStyleSheet(QStringLiteral("background: transparent;"));
    // A plot area fixed to the whole view makes pie sizes plain fractions of its side: 156 / 176
    // for the ring, 172 / 176 for the enlarged copy and 68 / 176 for the hole they share.
    graphe->setPlotArea(QRectF(0, 0, coteAnneau, coteAnneau));
    v.parts = new QPieSeries(graphe);
    v.parts->setPieSize(2 * rayon / coteAnneau);
    v.parts->setHoleSize(2 * rayonTrou / coteAnneau);
    graphe->addSeries(v.parts);
    // Added after the ring so that it is drawn over it. With the same values in the same order,
    // its sections span the same angles.
    v.survol = new QPieSeries(graphe);
    v.survol->setPieSize(2 * rayonSurvol / coteAnneau);
    v.survol->setHoleSize(2 * rayonTrou / coteAnneau);
    graphe->addSeries(v.survol);
    ligneAnneau->addWidget(v.anneau, 0, Qt::AlignVCenter);
    v.legende = new QWidget(v.carteAnneau);
    v.legende->setObjectName(QStringLiteral("legendeModes"));
    auto* pileLegende = new QVBoxLayout(v.legende);
    pileLegende->setContentsMargins(0, 0, 0, 0);
    pileLegende->setSpacing(6);
    ligneAnneau->addWidget(v.legende, 1, Qt::AlignVCenter);
    pileColonne->addWidget(v.carteAnneau);
    v.carteListe = carte(colonne, "listeModes");
    auto* pileListe = new QVBoxLayout(v.carteListe);
    pileListe->setContentsMargins(16, 8, 16, 8);
    pileListe->setSpacing(0);
    pileColonne->addWidget(v.carteListe);

    // The sales by day or week.
    v.titreEvolution = titreSection(QStringLiteral("Évolution du chiffre d'affaires"), colonne, "titreEvolution");
    pileColonne->addWidget(v.titreEvolution);
    v.carteBarres = carte(colonne, "carteBarres");
    auto* pileBarres = new QVBoxLayout(v.carteBarres);
    pileBarres->setContentsMargins(8, 12, 8, 8);
    v.barres = new VueBarres(v.carteBarres);
    pileBarres->addWidget(v.barres);
    pileColonne->addWidget(v.carteBarres);
    pileColonne->addStretch(1);

    // The callback reads the ring, its copies and the bars, so it is registered once they all
    // exist.
    suivreTheme(this, [this, anneauAttente](const AppTheme& t) {
        anneauAttente->setCouleur(t.primaire);
        setStyleSheet(QStringLiteral("QFrame[carteStat=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                     "QLabel[roleStat=\"secondaire\"], QLabel[roleStat=\"section\"] { color: %3; }"
                                     "QFrame#separateurMode { background: %2; border: none; }")
                          .arg(t.surface.name(), t.bordure.name(), t.texteSecondaire.name()));
        for (QPieSlice* tranche : vues_->parts->slices())
            tranche->setBorderColor(t.surface);
        // The enlarged copy has a border in the card's background colour, which has just changed.
        survoler(survol_);
        vues_->barres->appliquerCouleurs();
    });

    // Empty lists bring the tab to a defined first state: content page, zero total, and the mean,
    // modes and chart hidden.
    setDonnees({}, {}, false);
}

// `Vues` is a complete type from here on, which a std::unique_ptr needs in order to delete it.
RevenusTab::~RevenusTab() = default;

// The waiting page appears only when a load runs with no days to show; a reload that still passes
// days leaves the content in view. While waiting, the lists are not stored and the content keeps
// its last state.
void RevenusTab::setDonnees(const QList<StatCaveJour>& jours, const QList<StatModePaiement>& modes, bool chargement)
{
    const bool attente = chargement && jours.isEmpty();
    // The page is chosen before the lists are compared, so a load that ends with unchanged data
    // still leaves the waiting page.
    vues_->pile->setCurrentIndex(attente ? 0 : 1);
    if (attente)
        return;
    // The page hands the same lists again at the start and end of each load: nothing to redraw.
    if (construit_ && memesJours(jours_, jours) && memesModes(modes_, modes))
        return;
    jours_ = jours;
    modes_ = modes;
    // Lets the first call through, when empty lists would equal the members and nothing would be
    // built.
    construit_ = true;
    construire();
}

// Refills the content page from `jours_` and `modes_`. The total and the sales count come from the
// modes; the days give only the divisor of the mean and the bars.
void RevenusTab::construire()
{
    Vues& v = *vues_;
    const AppTheme& theme = AppTheme::courant();
    const double total = RevenusRegles::total(modes_);
    const int nbJours = int(jours_.size());

    v.total->setText(Formatters::montant(total));
    v.detail->setText(QStringLiteral("%1 jour(s) · %2 ventes").arg(nbJours).arg(RevenusRegles::nombreVentes(modes_)));
    // With no days there is no mean: the block is hidden and the division below is skipped.
    v.blocMoyenne->setVisible(nbJours > 0);
    if (nbJours > 0)
        v.moyenne->setText(Formatters::montant(total / nbJours));

    const bool avecModes = !modes_.isEmpty();
    v.titreModes->setVisible(avecModes);
    v.carteAnneau->setVisible(avecModes);
    v.carteListe->setVisible(avecModes);
    const QList<double> parts = RevenusRegles::parts(modes_);

    // The ring: one section per mode, its share written inside from 8 %. The mode's name never
    // goes into the chart: the legend beside it is made of plain-text labels.
    v.parts->clear();
    // Clearing a series deletes its sections, and their hover connections go with them.
    v.survol->clear();
    QFont gras = font();
    gras.setPixelSize(10);
    gras.setBold(true);
    for (int i = 0; i < modes_.size(); ++i) {
        // A net below 0 becomes a section of 0 rather than being skipped, so that section i always
        // stands for mode i.
        auto* tranche = new QPieSlice(QString(), std::max(0.0, modes_.at(i).montant()));
        tranche->setColor(couleurMode(modes_.at(i)));
        tranche->setBorderColor(theme.surface);
        tranche->setBorderWidth(2);
        if (RevenusRegles::partEtiquetee(parts.at(i))) {
            // Rounded to a whole number to fit in the ring: a share of 0.333 reads 33%. The legend
            // formats the same share separately.
            tranche->setLabel(QStringLiteral("%1%").arg(std::lround(parts.at(i) * 100)));
            tranche->setLabelVisible(true);
            tranche->setLabelPosition(QPieSlice::LabelInsideHorizontal);
            tranche->setLabelColor(AppTheme::texteSur(tranche->color()));
            tranche->setLabelFont(gras);
        }
        // Its copy above, drawn only while it is the section pointed at; the copies take the
        // pointer since they cover the ring.
        auto* copie = new QPieSlice(tranche->label(), tranche->value());
        copie->setBorderWidth(2);
        copie->setLabelPosition(QPieSlice::LabelInsideHorizontal);
        copie->setLabelColor(AppTheme::texteSur(tranche->color()));
        copie->setLabelFont(gras);
        // Both sections carry the same index, so whichever receives the pointer gives the same
        // result.
        for (QPieSlice* t : {tranche, copie}) {
            connect(t, &QPieSlice::hovered, this, [this, i](bool dessus) {
                if (dessus)
                    survoler(i);
                else if (survol_ == i)
                    survoler(-1); // the pointer left it: back to its size
            });
        }
        v.parts->append(tranche);
        v.survol->append(copie);
    }
    // Once both series are full, this makes the new copies transparent, except the one still
    // pointed at.
    survoler(survol_);

    // Legend and list, made again: a few lines per mode.
    auto* pileLegende = static_cast<QVBoxLayout*>(v.legende->layout());
    auto* pileListe = static_cast<QVBoxLayout*>(v.carteListe->layout());
    for (QLayout* pile : {static_cast<QLayout*>(pileLegende), static_cast<QLayout*>(pileListe)}) {
        // takeAt only detaches the item, so both the widget and the item are deleted here.
        // Deleting the widget takes its children and inner layout with it.
        while (QLayoutItem* element = pile->takeAt(0)) {
            delete element->widget();
            delete element;
        }
    }
    for (int i = 0; i < modes_.size(); ++i) {
        const StatModePaiement& m = modes_.at(i);
        const QColor couleur = couleurMode(m);

        auto* ligne = new QWidget(v.legende);
        ligne->setObjectName(QStringLiteral("ligneLegende"));
        auto* rang = new QHBoxLayout(ligne);
        rang->setContentsMargins(0, 0, 0, 0);
        rang->setSpacing(6);
        rang->addWidget(new Pastille(couleur, ligne));
        rang->addWidget(iconeMode(m, 16, ligne));
        auto* nom = libelleBrut(new QLabel(m.label(), ligne));
        nom->setObjectName(QStringLiteral("libelleMode"));
        rang->addWidget(nom, 1);
        auto* part = secondaire(Formatters::pourcentageFixe(parts.at(i) * 100) + QStringLiteral("%"), ligne);
        part->setObjectName(QStringLiteral("partMode"));
        rang->addWidget(part);
        pileLegende->addWidget(ligne);
        // A child added to a parent already on screen stays hidden until it is shown.
        ligne->show();

        // A line goes before each block but the first: three modes have two separators.
        if (i > 0) {
            auto* trait = new QFrame(v.carteListe);
            trait->setObjectName(QStringLiteral("separateurMode"));
            trait->setFixedHeight(1);
            pileListe->addWidget(trait);
            trait->show();
        }
        auto* bloc = new QWidget(v.carteListe);
        bloc->setObjectName(QStringLiteral("blocMode"));
        auto* pileBloc = new QVBoxLayout(bloc);
        pileBloc->setContentsMargins(0, 8, 0, 8);
        pileBloc->setSpacing(4);
        auto* haut = new QHBoxLayout;
        haut->setSpacing(8);
        haut->addWidget(iconeMode(m, 20, bloc));
        auto* libelle = libelleBrut(new QLabel(m.label(), bloc));
        libelle->setObjectName(QStringLiteral("libelleMode"));
        haut->addWidget(libelle, 1);
        auto* montant = new QLabel(Formatters::montant(m.montant()), bloc);
        montant->setObjectName(QStringLiteral("montantMode"));
        montant->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(AppTheme::courant().lisible(couleur).name()));
        haut->addWidget(montant);
        pileBloc->addLayout(haut);
        // The bar takes the share already used for the ring and the legend, so a mode with a
        // negative net has an empty bar beside its real amount.
        auto* barre = new BarreProportion(parts.at(i), couleur, bloc);
        barre->setObjectName(QStringLiteral("barrePart"));
        pileBloc->addWidget(barre);
        auto* nb = secondaire(QStringLiteral("%1 vente(s)").arg(m.nb()), bloc);
        nb->setObjectName(QStringLiteral("nbMode"));
        pileBloc->addWidget(nb);
        pileListe->addWidget(bloc);
        bloc->show();
    }

    // With fewer than two days the section is hidden, and the chart keeps its former bars unseen.
    const bool avecCourbe = nbJours >= 2;
    v.titreEvolution->setVisible(avecCourbe);
    v.carteBarres->setVisible(avecCourbe);
    // The mode comes from the number of days, as in `RevenusRegles::barres`. Taken from the number
    // of bars it would be wrong: 45 days make about 7 weekly bars, which would then be labelled as
    // days.
    if (avecCourbe)
        v.barres->setBarres(RevenusRegles::barres(jours_), RevenusRegles::modeHebdomadaire(nbJours));
}

// Enlarges one section by colouring its larger copy and making the others transparent; the ring
// itself is not touched. Both series must hold the same number of sections, since they are read at
// the same index.
void RevenusTab::survoler(int index)
{
    const auto tranches = vues_->parts->slices();
    const auto copies = vues_->survol->slices();
    // -1 clears; an index past this list is kept for the next one.
    if (index < 0)
        survol_ = -1;
    else if (index < tranches.size())
        survol_ = index;
    // All the copies are gone through, so the one enlarged before is cleared without being
    // remembered.
    for (int i = 0; i < copies.size(); ++i) {
        const bool agrandie = i == survol_;
        copies.at(i)->setColor(agrandie ? tranches.at(i)->color() : QColor(Qt::transparent));
        copies.at(i)->setBorderColor(agrandie ? AppTheme::courant().surface : QColor(Qt::transparent));
        // A share too small for a label in the ring has none when enlarged either.
        copies.at(i)->setLabelVisible(agrandie && tranches.at(i)->isLabelVisible());
    }
}
