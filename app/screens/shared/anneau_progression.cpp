#include "screens/shared/anneau_progression.h"

#include <QPainter>
#include <QTimer>

AnneauProgression::AnneauProgression(int taille, const QColor& couleur, QWidget* parent)
    : QWidget(parent), couleur_(couleur), minuterie_(new QTimer(this))
{
    setObjectName(QStringLiteral("anneauProgression"));
    setFixedSize(taille, taille);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    minuterie_->setInterval(40);
    connect(minuterie_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void AnneauProgression::setCouleur(const QColor& couleur)
{
    couleur_ = couleur;
    update();
}

void AnneauProgression::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal epaisseur = qMax(2.0, width() / 8.0);
    p.setPen(QPen(couleur_, epaisseur, Qt::SolidLine, Qt::RoundCap));
    const QRectF zone = QRectF(rect()).adjusted(epaisseur, epaisseur, -epaisseur, -epaisseur);
    p.drawArc(zone, -angle_ * 16, 270 * 16);
}

void AnneauProgression::showEvent(QShowEvent* evenement)
{
    QWidget::showEvent(evenement);
    minuterie_->start();
}

void AnneauProgression::hideEvent(QHideEvent* evenement)
{
    QWidget::hideEvent(evenement);
    minuterie_->stop();
}
