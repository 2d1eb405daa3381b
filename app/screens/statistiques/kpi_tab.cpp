#include "screens/statistiques/kpi_tab.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/anneau_progression.h"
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
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>

namespace {

const QColor bleuFonce(0x1A3A5C);
const QColor vert(0x27AE60);
const QColor rouge(0xE74C3C);

QFont police(const QWidget* w, qreal taille, bool gras = false)
{
    QFont f = w->font();
    f.setPointSizeF(taille);
    f.setBold(gras);
    return f;
}

QLabel* libelle(const QString& texte, QWidget* parent, qreal taille, bool gras = false)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    l->setFont(police(l, taille, gras));
    return l;
}

QLabel* libelleSecondaire(const QString& texte, QWidget* parent, qreal taille)
{
    auto* l = libelle(texte, parent, taille);
    l->setProperty("role", QStringLiteral("secondaire"));
    return l;
}

QLabel* icone(Glyphe glyphe, int taille, const QColor& couleur, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(pixmapGlyphe(glyphe, taille, couleur));
    l->setFixedSize(taille, taille);
    return l;
}

QFrame* trait(QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setFixedHeight(1);
    suivreTheme(f, [f](const AppTheme& t) { f->setStyleSheet(QStringLiteral("background: %1;").arg(t.bordure.name())); });
    return f;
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
    }
    void setTendance(const KpiRegles::Tendance& t)
    {
        const QColor c = t.hausse ? vert : rouge;
        QColor pale = c;
        pale.setAlphaF(0.12);
        setStyleSheet(QStringLiteral("QFrame#badgeTendance { background: %1; border-radius: 8px; } QLabel { color: %2; }")
                          .arg(pale.name(QColor::HexArgb), c.name()));
        icone_->setPixmap(pixmapGlyphe(t.hausse ? Glyphe::hausse : Glyphe::baisse, 12, c));
        texte_->setText(KpiRegles::texteBadge(t));
        setProperty("hausse", t.hausse);
    }

private:
    QLabel* icone_;
    QLabel* texte_;
};

class CarteKpi : public QFrame {
public:
    CarteKpi(const QString& titre, Glyphe glyphe, const QColor& accent, QWidget* parent) : QFrame(parent)
    {
        setProperty("carte", true);
        setObjectName(QStringLiteral("carteKpi"));
        setProperty("titre", titre);
        setProperty("accent", accent);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(12, 12, 12, 12);
        col->setSpacing(4);
        auto* haut = new QHBoxLayout;
        auto* carre = new QLabel(this);
        QColor teinte = accent;
        teinte.setAlphaF(0.14);
        carre->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(teinte.name(QColor::HexArgb)));
        carre->setFixedSize(28, 28);
        carre->setAlignment(Qt::AlignCenter);
        carre->setPixmap(pixmapGlyphe(glyphe, 16, accent));
        haut->addWidget(carre);
        haut->addStretch(1);
        badge_ = new BadgeTendance(this);
        haut->addWidget(badge_, 0, Qt::AlignTop);
        col->addLayout(haut);
        col->addSpacing(4);
        col->addWidget(libelleSecondaire(titre, this, 13));
        valeur_ = new NomCoupe(QString(), this, NomCoupe::Infobulle::oui, 10);
        valeur_->setFont(police(valeur_, 17, true));
        valeur_->setObjectName(QStringLiteral("valeurKpi"));
        col->addWidget(valeur_);
        legende_ = libelleSecondaire(QStringLiteral("vs période préc."), this, 9);
        col->addWidget(legende_);
        col->addStretch(1);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setValeur(const QString& valeur, const std::optional<KpiRegles::Tendance>& tendance)
    {
        valeur_->setNom(valeur);
        badge_->setVisible(tendance.has_value());
        legende_->setVisible(tendance.has_value());
        if (tendance) badge_->setTendance(*tendance);
    }

private:
    NomCoupe* valeur_;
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
        if (uneLigne == uneLigne_ && grille_->count() == 4) return;
        uneLigne_ = uneLigne;
        for (CarteKpi* c : cartes_) grille_->removeWidget(c);
        for (int i = 0; i < 4; ++i) {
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
        ligne->addWidget(icone(Glyphe::portefeuille, 28, Qt::white, this));
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        auto* titre = libelle(QStringLiteral("Net Encaissé"), this, 14, true);
        auto* formule = libelle(QStringLiteral("Encaissé + Avoirs créés + Versement compte − Retours − Dépenses − "
                                               "Avoirs payés"),
                                this, 9);
        formule->setWordWrap(true);
        col->addWidget(titre);
        col->addWidget(formule);
        ligne->addLayout(col, 1);
        montant_ = libelle(QString(), this, 22, true);
        montant_->setObjectName(QStringLiteral("montantNet"));
        ligne->addWidget(montant_);
        setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    }
    void setMontant(double montant)
    {
        negatif_ = montant < 0;
        setProperty("negatif", negatif_);
        montant_->setText(Formatters::montant(montant));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient degrade(rect().topLeft(), rect().bottomRight());
        degrade.setColorAt(0, negatif_ ? rouge : vert);
        degrade.setColorAt(1, negatif_ ? QColor(0xC0392B) : QColor(0x1E8449));
        QPainterPath chemin;
        chemin.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(chemin, degrade);
    }

private:
    QLabel* montant_;
    bool negatif_ = false;
};

// The ring of the payment modes: one slice per mode, the one under the pointer thicker. The
// chart has no per-slice thickness: a second, wider ring over the first shows only the
// highlighted slice.
class AnneauModes : public QChartView {
public:
    AnneauModes(std::function<void(std::optional<int>)> surPointeur, QWidget* parent)
        : QChartView(parent), surPointeur_(std::move(surPointeur))
    {
        setObjectName(QStringLiteral("anneauModes"));
        setFixedSize(120, 120);
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        setStyleSheet(QStringLiteral("background: transparent;"));
        setBackgroundBrush(Qt::NoBrush);
        auto* graphe = new QChart;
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
        setChart(graphe);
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
            for (QPieSlice* s : {b, d}) {
                s->setValue(valeur);
                s->setLabel(texte);
                s->setLabelFont(f);
                s->setLabelColor(Qt::white);
                s->setLabelPosition(QPieSlice::LabelInsideHorizontal);
                s->setBorderWidth(2);
                s->setBorderColor(fond);
            }
            // Without money in the period the ring stays a plain grey circle: no mode takes it all.
            const QColor couleur = total > 0 ? m.couleur() : AppTheme::courant().bordure;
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
class SectionModes : public QFrame {
public:
    explicit SectionModes(std::function<void(std::optional<int>)> surPointeur, QWidget* parent) : QFrame(parent)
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

    void setModes(const QList<StatModePaiement>& modes, std::optional<int> surlignee)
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
            const QString couleur = QStringLiteral("color: %1;").arg(m.couleur().name());

            auto* ligne = new QWidget(this);
            auto* l = new QHBoxLayout(ligne);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(6);
            l->addWidget(new Pastille(m.couleur(), ligne));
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
            b->addWidget(new BarreProportion(part, m.couleur(), bloc), 1, 0);
            b->addWidget(libelleSecondaire(QStringLiteral("%1 vente(s)").arg(m.nb()), bloc, 10), 1, 1);
            b->setColumnStretch(0, 1);
            details_->addWidget(bloc);
        }
    }

    AnneauModes* anneau() const { return anneau_; }

private:
    bool memesModes(const QList<StatModePaiement>& modes) const
    {
        if (modes.size() != modes_.size() || legende_->count() != modes.size()) return false;
        for (int i = 0; i < modes.size(); ++i)
            if (modes[i].mode() != modes_[i].mode() || modes[i].montant() != modes_[i].montant()
                || modes[i].nb() != modes_[i].nb())
                return false;
        return true;
    }

    static void vider(QLayout* disposition)
    {
        while (QLayoutItem* element = disposition->takeAt(0)) {
            delete element->widget();
            delete element;
        }
    }

    AnneauModes* anneau_;
    QVBoxLayout* legende_;
    QVBoxLayout* details_;
    QList<StatModePaiement> modes_;
};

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
    explicit VueCourbe(QWidget* parent) : QChartView(parent)
    {
        setObjectName(QStringLiteral("courbeCa"));
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        setStyleSheet(QStringLiteral("background: transparent;"));
        setBackgroundBrush(Qt::NoBrush);
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
        auto* graphe = new QChart;
        graphe->legend()->hide();
        graphe->setBackgroundVisible(false);
        graphe->setMargins(QMargins(4, 6, 4, 0));
        graphe->layout()->setContentsMargins(0, 0, 0, 0);
        ligne_ = new QLineSeries;
        haut_ = new QLineSeries;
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
        setChart(graphe);
        bulle_ = new QLabel(this);
        bulle_->setTextFormat(Qt::PlainText);
        bulle_->setFont(police(bulle_, 11, true));
        bulle_->hide();
        suivreTheme(this, [this](const AppTheme& t) {
            axeY_->setGridLinePen(QPen(t.bordure, 1));
            // Dark blue in the light theme; on the dark cards the theme's lighter blue stays readable.
            const QColor couleur = t.sombre ? t.primaire : bleuFonce;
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
        const bool sombre = AppTheme::courant().sombre;
        bulle_->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 6px; padding: 4px 8px;")
                                  .arg(sombre ? QStringLiteral("#0D1F2D") : bleuFonce.name()));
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

class CarteCourbe : public QFrame {
public:
    explicit CarteCourbe(QWidget* parent) : QFrame(parent)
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

    void setJours(const QList<StatCaveJour>& jours)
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

private:
    bool memesJours(const QList<StatCaveJour>& jours) const
    {
        if (jours.size() != jours_.size() || jours.isEmpty()) return false;
        for (int i = 0; i < jours.size(); ++i)
            if (jours[i].jour() != jours_[i].jour() || jours[i].caTtc() != jours_[i].caTtc()) return false;
        return true;
    }

    VueCourbe* courbe_;
    BandeEtiquettes* bande_;
    QList<StatCaveJour> jours_;
};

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
        const QStringList titres = {QStringLiteral("Jours de données"), QStringLiteral("Taux d'encaissement"),
                                    QStringLiteral("Meilleure journée")};
        for (int i = 0; i < titres.size(); ++i) {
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
        valeurs_[0]->setText(KpiRegles::texteJoursDonnees(int(jours.size())));
        valeurs_[1]->setText(KpiRegles::texteTauxEncaissement(kpis));
        valeurs_[2]->setText(KpiRegles::texteMeilleureJournee(jours));
    }

private:
    std::array<QLabel*, 3> valeurs_{};
};

} // namespace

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
    v_->pile->addWidget(attente);
    v_->pile->addWidget(new QWidget(v_->pile));

    auto* defilement = new QScrollArea(v_->pile);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* cadre = new QWidget(defilement);
    auto* centrage = new QHBoxLayout(cadre);
    centrage->setContentsMargins(16, 16, 16, 16);
    v_->contenu = new QWidget(cadre);
    v_->contenu->setMaximumWidth(960);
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
        QColor accent;
    };
    const Def defs[13] = {
        {u"CA Période", Glyphe::courbe, QColor(0x3B6FA0)},
        {u"Panier moyen", Glyphe::panier, QColor(0x2E86AB)},
        {u"Nb Ventes", Glyphe::recu, QColor(0x8E44AD)},
        {u"Crédit accordé (période)", Glyphe::horloge, rouge},
        {u"Ventes reçues", Glyphe::billets, vert},
        {u"Vers. Client", Glyphe::personne, QColor(0x16A085)},
        {u"Versement compte", Glyphe::argent, QColor(0x2980B9)},
        {u"Retours", Glyphe::actualiser, QColor(0xE67E22)},
        {u"Dép. Caisse", Glyphe::caisse, QColor(0xC0392B)},
        {u"Dép. Comptables", Glyphe::banque, QColor(0x7F8C8D)},
        {u"Bénéfice (approx.)", Glyphe::hausse, QColor(0x1ABC9C)},
        {u"Avoirs créés", Glyphe::plus, QColor(0xD4A017)},
        {u"Avoirs payés", Glyphe::portefeuille, QColor(0x9B59B6)},
    };
    for (int i = 0; i < 13; ++i)
        v_->cartes[i] = new CarteKpi(QString::fromUtf16(defs[i].titre), defs[i].glyphe, defs[i].accent, v_->contenu);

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
    lc->addWidget(icone(Glyphe::portefeuille, 26, rouge, creances));
    auto* cc = new QVBoxLayout;
    cc->setSpacing(2);
    cc->addWidget(libelle(QStringLiteral("Créances actuelles"), creances, 13, true));
    auto* sous = libelleSecondaire(QStringLiteral("Solde clients à l'instant — hors période sélectionnée"), creances, 10);
    sous->setWordWrap(true);
    cc->addWidget(sous);
    lc->addLayout(cc, 1);
    v_->creances = libelle(QString(), creances, 20, true);
    v_->creances->setStyleSheet(QStringLiteral("color: %1;").arg(rouge.name()));
    lc->addWidget(v_->creances);
    suivreTheme(creances, [creances](const AppTheme& t) {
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
    v_->pile->setCurrentIndex(1);
}

KpiTab::~KpiTab() = default;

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
    c[3]->setValeur(Formatters::montant(k.caTtc() - k.caPaye()), std::nullopt);
    const double autres[9] = {k.caPaye(),         k.versementsClient(),   k.versCompte(),
                              k.retours(),        k.depensesCaisse(),     k.depensesComptables(),
                              k.benefice(),       k.avoirsCrees(),        k.avoirsPayes()};
    for (int i = 0; i < 9; ++i) c[4 + i]->setValeur(Formatters::montant(autres[i]), std::nullopt);
    v_->creances->setText(Formatters::montant(k.creances()));
    v_->net->setMontant(k.netEspeces());

    v_->modesCourants = modes;
    v_->titreModes->setVisible(!modes.isEmpty());
    v_->modes->setVisible(!modes.isEmpty());
    v_->modes->setModes(modes, surlignee_);

    const bool courbe = jours.size() > 1;
    v_->titreCourbe->setVisible(courbe);
    v_->courbe->setVisible(courbe);
    if (courbe) v_->courbe->setJours(jours);
    v_->recap->setDonnees(k, jours);
    v_->pile->setCurrentIndex(2);
}

void KpiTab::surlignerTranche(std::optional<int> index)
{
    if (index == surlignee_) return;
    surlignee_ = index;
    v_->modes->setModes(v_->modesCourants, surlignee_);
}
