// The key-figures tab's charts: the payment-mode ring with its legend and details, and the
// smoothed daily sales curve with its labels.
#include "screens/statistiques/kpi_tab_interne.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/statistiques/kpi_regles.h"
#include "screens/statistiques/legende_statistiques.h"
#include "screens/statistiques/revenus_regles.h"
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
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>

namespace kpi_tab_vues {

// The ring of the payment modes: one slice per mode, the one under the pointer thicker. The
// chart has no per-slice thickness: a second, wider ring over the first shows only the
// highlighted slice.
class AnneauModes : public QChartView {
public:
    AnneauModes(std::function<void(std::optional<int>)> surPointeur, QWidget* parent)
        : QChartView(new QChart, parent), surPointeur_(std::move(surPointeur))
    {
        setObjectName(QStringLiteral("anneauModes"));
        setFixedSize(120, 120);
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        setStyleSheet(QStringLiteral("background: transparent;"));
        setBackgroundBrush(Qt::NoBrush);
        // The view takes its chart from its constructor: one given by setChart would leave the
        // view's own first chart to the caller to delete.
        QChart* graphe = chart();
        graphe->legend()->hide();
        graphe->setBackgroundVisible(false);
        graphe->setMargins(QMargins());
        graphe->layout()->setContentsMargins(0, 0, 0, 0);
        graphe->setBackgroundRoundness(0);
        // The chart's own series animation fades colours through black, which the transparent
        // slices of the upper ring cannot take: the growth of the highlighted slice is
        // animated here instead.
        croissance_ = new QVariantAnimation(this);
        croissance_->setDuration(150);
        croissance_->setStartValue(74.0 / 82.0);
        croissance_->setEndValue(1.0);
        QObject::connect(croissance_, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& taille) { dessus_->setPieSize(taille.toDouble()); });
        base_ = new QPieSeries;
        dessus_ = new QPieSeries;
        // Radii of the ring: hole 32, slice 42, highlighted slice 50, the widest filling the box.
        base_->setHoleSize(32.0 / 82.0);
        base_->setPieSize(74.0 / 82.0);
        dessus_->setHoleSize(32.0 / 82.0);
        dessus_->setPieSize(1.0);
        graphe->addSeries(base_);
        graphe->addSeries(dessus_);
    }

    void setModes(const QList<StatModePaiement>& modes, std::optional<int> surlignee, const QColor& fond)
    {
        // Slices share what was received: a mode whose net is below 0 takes none of the ring.
        const double total = RevenusRegles::totalRecu(modes);
        const QList<double> parts = RevenusRegles::parts(modes);
        if (surlignee != surlignee_) {
            surlignee_ = surlignee;
            croissance_->stop();
            if (surlignee) croissance_->start();
        }
        const bool memesTranches = base_->count() == modes.size();
        if (!memesTranches) {
            base_->clear();
            dessus_->clear();
        }
        QFont f = font();
        f.setPointSizeF(10);
        f.setBold(true);
        for (int i = 0; i < modes.size(); ++i) {
            const StatModePaiement& m = modes[i];
            // Amounts that add up to nothing still give each mode an equal slice.
            const double valeur = total > 0 ? std::max(0.0, m.montant()) : 1.0;
            const QString texte = KpiRegles::texteTranche(parts.at(i));
            QPieSlice* b = memesTranches ? base_->slices().at(i) : nouvelleTranche(base_, i);
            QPieSlice* d = memesTranches ? dessus_->slices().at(i) : nouvelleTranche(dessus_, i);
            const bool haut = surlignee && *surlignee == i;
            // Without money in the period the ring stays a plain grey circle: no mode takes it all.
            const QColor couleur = total > 0 ? couleurMode(m) : AppTheme::courant().bordure;
            for (QPieSlice* s : {b, d}) {
                s->setValue(valeur);
                s->setLabel(texte);
                s->setLabelFont(f);
                s->setLabelColor(AppTheme::texteSur(couleur));
                s->setLabelPosition(QPieSlice::LabelInsideHorizontal);
                s->setBorderWidth(2);
                s->setBorderColor(fond);
            }
            b->setColor(couleur);
            b->setLabelVisible(!texte.isEmpty() && total > 0 && !haut);
            d->setColor(haut ? couleur : QColor(Qt::transparent));
            d->setBorderColor(haut ? fond : QColor(Qt::transparent));
            d->setLabelVisible(haut && !texte.isEmpty() && total > 0);
        }
        if (total <= 0) {
            // Nothing to share: the slices stay, each with no text.
            for (QPieSlice* s : base_->slices()) s->setLabelVisible(false);
        }
    }

private:
    QPieSlice* nouvelleTranche(QPieSeries* serie, int index)
    {
        auto* s = new QPieSlice;
        serie->append(s);
        QObject::connect(s, &QPieSlice::hovered, this, [this, index](bool dessus) {
            surPointeur_(dessus ? std::optional<int>(index) : std::nullopt);
        });
        return s;
    }

    std::function<void(std::optional<int>)> surPointeur_;
    QPieSeries* base_;
    QPieSeries* dessus_;
    QVariantAnimation* croissance_;
    std::optional<int> surlignee_;
};

// The payment modes: the ring with its legend, then a detail block per mode.
SectionModes::SectionModes(std::function<void(std::optional<int>)> surPointeur, QWidget* parent) : QFrame(parent)
{
    setProperty("carte", true);
    setObjectName(QStringLiteral("sectionModes"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    auto* haut = new QHBoxLayout;
    haut->setSpacing(16);
    anneau_ = new AnneauModes(std::move(surPointeur), this);
    haut->addWidget(anneau_, 0, Qt::AlignVCenter);
    legende_ = new QVBoxLayout;
    legende_->setSpacing(6);
    haut->addLayout(legende_, 1);
    col->addLayout(haut);
    details_ = new QVBoxLayout;
    details_->setSpacing(8);
    col->addLayout(details_);
}

void SectionModes::setModes(const QList<StatModePaiement>& modes, std::optional<int> surlignee)
{
    const QColor fond = AppTheme::courant().surface;
    anneau_->setModes(modes, surlignee, fond);
    if (memesModes(modes)) return;
    modes_ = modes;
    vider(legende_);
    vider(details_);
    const QList<double> parts = RevenusRegles::parts(modes);
    for (int i = 0; i < modes.size(); ++i) {
        const StatModePaiement& m = modes[i];
        const double part = parts.at(i);
        const QColor teinte = couleurMode(m);
        const QString couleur = QStringLiteral("color: %1;").arg(teinte.name());

        auto* ligne = new QWidget(this);
        auto* l = new QHBoxLayout(ligne);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        l->addWidget(new Pastille(teinte, ligne));
        l->addWidget(iconeMode(m, 16, ligne));
        auto* nom = libelle(m.label(), ligne, 11);
        nom->setObjectName(QStringLiteral("libelleMode"));
        l->addWidget(nom, 1);
        auto* pct = libelle(KpiRegles::textePart(part), ligne, 11, true);
        pct->setStyleSheet(couleur);
        pct->setObjectName(QStringLiteral("partMode"));
        l->addWidget(pct);
        legende_->addWidget(ligne);

        if (i > 0) details_->addWidget(trait(this));
        auto* bloc = new QWidget(this);
        auto* b = new QGridLayout(bloc);
        b->setContentsMargins(0, 0, 0, 0);
        b->setHorizontalSpacing(8);
        b->setVerticalSpacing(4);
        auto* entete = new QHBoxLayout;
        entete->setSpacing(6);
        entete->addWidget(iconeMode(m, 18, bloc));
        auto* nomDetail = libelle(m.label(), bloc, 12);
        nomDetail->setObjectName(QStringLiteral("libelleModeDetail"));
        entete->addWidget(nomDetail, 1);
        auto* montant = libelle(Formatters::montant(m.montant()), bloc, 12, true);
        montant->setStyleSheet(couleur);
        entete->addWidget(montant);
        b->addLayout(entete, 0, 0, 1, 2);
        b->addWidget(new BarreProportion(part, teinte, bloc), 1, 0);
        b->addWidget(libelleSecondaire(QStringLiteral("%1 vente(s)").arg(m.nb()), bloc, 10), 1, 1);
        b->setColumnStretch(0, 1);
        details_->addWidget(bloc);
    }
}

bool SectionModes::memesModes(const QList<StatModePaiement>& modes) const
{
    if (modes.size() != modes_.size() || legende_->count() != modes.size()) return false;
    for (int i = 0; i < modes.size(); ++i)
        if (modes[i].mode() != modes_[i].mode() || modes[i].montant() != modes_[i].montant()
            || modes[i].nb() != modes_[i].nb())
            return false;
    return true;
}

void SectionModes::vider(QLayout* disposition)
{
    while (QLayoutItem* element = disposition->takeAt(0)) {
        delete element->widget();
        delete element;
    }
}

// Points of a smoothed line through `points` (Catmull-Rom, kept at or above 0): the line and
// the area under it follow the same path.
QList<QPointF> lisser(const QList<QPointF>& points)
{
    if (points.size() < 3) return points;
    QList<QPointF> lisse;
    constexpr int pas = 8;
    for (int i = 0; i + 1 < points.size(); ++i) {
        const QPointF p0 = points[std::max(0, i - 1)];
        const QPointF p1 = points[i];
        const QPointF p2 = points[i + 1];
        const QPointF p3 = points[std::min<int>(points.size() - 1, i + 2)];
        for (int k = 0; k < pas; ++k) {
            const double t = double(k) / pas;
            const double t2 = t * t;
            const double t3 = t2 * t;
            const QPointF q = 0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2
                                     + (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
            lisse.append(QPointF(q.x(), std::max(0.0, q.y())));
        }
    }
    lisse.append(points.last());
    return lisse;
}

// The daily curve: a smoothed dark blue line over a fading area, dots under 15 points, the
// amount of the nearest point in a tooltip.
class VueCourbe : public QChartView {
public:
    explicit VueCourbe(QWidget* parent) : QChartView(new QChart, parent)
    {
        setObjectName(QStringLiteral("courbeCa"));
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        setStyleSheet(QStringLiteral("background: transparent;"));
        setBackgroundBrush(Qt::NoBrush);
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
        // The view takes its chart from its constructor: one given by setChart would leave the
        // view's own first chart to the caller to delete.
        QChart* graphe = chart();
        graphe->legend()->hide();
        graphe->setBackgroundVisible(false);
        graphe->setMargins(QMargins(4, 6, 4, 0));
        graphe->layout()->setContentsMargins(0, 0, 0, 0);
        ligne_ = new QLineSeries;
        // The area's edge is never added to the chart, and the area does not own it: the view
        // does, deleting it after its scene and the chart in it.
        haut_ = new QLineSeries(this);
        aire_ = new QAreaSeries(haut_);
        points_ = new QScatterSeries;
        aire_->setPen(Qt::NoPen);
        points_->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        points_->setMarkerSize(6);
        graphe->addSeries(aire_);
        graphe->addSeries(ligne_);
        graphe->addSeries(points_);
        axeX_ = new QValueAxis;
        axeY_ = new QValueAxis;
        for (QValueAxis* a : {axeX_, axeY_}) {
            a->setLabelsVisible(false);
            a->setLineVisible(false);
            a->setTitleVisible(false);
            graphe->addAxis(a, a == axeX_ ? Qt::AlignBottom : Qt::AlignLeft);
            for (QAbstractSeries* s : graphe->series()) s->attachAxis(a);
        }
        axeX_->setGridLineVisible(false);
        axeY_->setTickCount(5);
        bulle_ = new QLabel(this);
        bulle_->setTextFormat(Qt::PlainText);
        bulle_->setFont(police(bulle_, 11, true));
        bulle_->hide();
        suivreTheme(this, [this](const AppTheme& t) {
            axeY_->setGridLinePen(QPen(t.bordure, 1));
            // Dark blue in the light theme; on the dark cards the theme's lighter blue stays readable.
            const QColor couleur = t.primaire;
            ligne_->setPen(QPen(couleur, 2));
            // The area fades from 20 % of the line's colour at the top to nothing at the axis.
            QLinearGradient fondu(0, 0, 0, 1);
            fondu.setCoordinateMode(QGradient::ObjectBoundingMode);
            QColor c = couleur;
            c.setAlphaF(0.2);
            fondu.setColorAt(0, c);
            c.setAlphaF(0);
            fondu.setColorAt(1, c);
            aire_->setBrush(fondu);
            points_->setColor(couleur);
            points_->setBorderColor(couleur);
        });
    }

    void setPoints(const QList<double>& montants)
    {
        montants_ = montants;
        QList<QPointF> points;
        for (int i = 0; i < montants.size(); ++i) points.append(QPointF(i, montants[i]));
        const QList<QPointF> lisse = lisser(points);
        ligne_->replace(lisse);
        haut_->replace(lisse);
        points_->replace(montants.size() < 15 ? points : QList<QPointF>());
        const double marge = 0.25;
        axeX_->setRange(-marge, std::max(1, int(montants.size()) - 1) + marge);
        axeY_->setRange(0, KpiRegles::hautEchelle(montants));
        bulle_->hide();
    }

    int nbPointsVisibles() const { return points_->count(); }
    double xDe(int index) const { return chart()->mapToPosition(QPointF(index, 0), ligne_).x(); }

protected:
    void mouseMoveEvent(QMouseEvent* e) override
    {
        QChartView::mouseMoveEvent(e);
        if (montants_.isEmpty()) return;
        const QPointF valeur = chart()->mapToValue(e->position(), ligne_);
        const int i = std::clamp(int(std::lround(valeur.x())), 0, int(montants_.size()) - 1);
        // The tip in the side bar's fill: the brand's navy in the light theme, the night blue in the dark.
        const AppTheme& t = AppTheme::courant();
        bulle_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 4px 8px;")
                                  .arg(t.barreNavigation.name(), t.surPlein.name()));
        bulle_->setText(Formatters::montant(montants_[i]));
        bulle_->adjustSize();
        const QPointF pos = chart()->mapToPosition(QPointF(i, montants_[i]), ligne_);
        const int x = std::clamp(int(pos.x()) - bulle_->width() / 2, 0, std::max(0, width() - bulle_->width()));
        const int y = std::max(0, int(pos.y()) - bulle_->height() - 8);
        bulle_->move(x, y);
        bulle_->show();
        bulle_->raise();
    }
    void leaveEvent(QEvent* e) override
    {
        QChartView::leaveEvent(e);
        bulle_->hide();
    }

private:
    QLineSeries* ligne_;
    QLineSeries* haut_;
    QAreaSeries* aire_;
    QScatterSeries* points_;
    QValueAxis* axeX_;
    QValueAxis* axeY_;
    QLabel* bulle_;
    QList<double> montants_;
};

// The texts under the curve, each under its point.
class BandeEtiquettes : public QWidget {
public:
    BandeEtiquettes(VueCourbe* courbe, QWidget* parent) : QWidget(parent), courbe_(courbe)
    {
        setObjectName(QStringLiteral("etiquettesCourbe"));
        setFont(police(this, 9));
        setFixedHeight(fontMetrics().height() + 4);
    }
    void setEtiquettes(QList<QPair<int, QString>> etiquettes)
    {
        etiquettes_ = std::move(etiquettes);
        update();
    }
    const QList<QPair<int, QString>>& etiquettes() const { return etiquettes_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(AppTheme::courant().texteSecondaire);
        const QFontMetrics fm(font());
        for (const auto& [index, texte] : etiquettes_) {
            const int largeur = fm.horizontalAdvance(texte);
            const int x = std::clamp(int(courbe_->xDe(index)) - largeur / 2, 0, std::max(0, width() - largeur));
            p.drawText(QRect(x, 0, largeur + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, texte);
        }
    }

private:
    VueCourbe* courbe_;
    QList<QPair<int, QString>> etiquettes_;
};

CarteCourbe::CarteCourbe(QWidget* parent) : QFrame(parent)
{
    setProperty("carte", true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 6);
    col->setSpacing(2);
    courbe_ = new VueCourbe(this);
    courbe_->setFixedHeight(140);
    bande_ = new BandeEtiquettes(courbe_, this);
    col->addWidget(courbe_);
    col->addWidget(bande_);
}

void CarteCourbe::setJours(const QList<StatCaveJour>& jours)
{
    if (memesJours(jours)) return;
    jours_ = jours;
    const QList<int> retenus = KpiRegles::joursRetenus(int(jours.size()));
    QList<double> montants;
    for (int i : retenus) montants.append(jours[i].caTtc());
    courbe_->setPoints(montants);
    QList<QPair<int, QString>> etiquettes;
    for (int position : KpiRegles::positionsEtiquettes(int(retenus.size())))
        etiquettes.append({position, KpiRegles::texteEtiquette(jours[retenus[position]].jour(), int(retenus.size()))});
    bande_->setEtiquettes(etiquettes);
}

bool CarteCourbe::memesJours(const QList<StatCaveJour>& jours) const
{
    if (jours.size() != jours_.size() || jours.isEmpty()) return false;
    for (int i = 0; i < jours.size(); ++i)
        if (jours[i].jour() != jours_[i].jour() || jours[i].caTtc() != jours_[i].caTtc()) return false;
    return true;
}

} // namespace kpi_tab_vues
