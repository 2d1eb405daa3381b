/*
 * Draws a three-quarter arc that turns while it is shown, and places one beside a button's text.
 * Showing or hiding the widget is enough to run it: the two events drive the timer, whose ticks
 * move the angle and ask for a repaint.
 */
#include "screens/shared/anneau_progression.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

AnneauProgression::AnneauProgression(int taille, const QColor& couleur, QWidget* parent)
    : QWidget(parent), couleur_(couleur), minuterie_(new QTimer(this))
{
    setObjectName(QStringLiteral("anneauProgression"));
    setFixedSize(taille, taille);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    minuterie_->setInterval(40);
    connect(minuterie_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 40 ms make one turn in about 480 ms.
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
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: the minus
    // sign turns the ring clockwise.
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

AnneauBouton::AnneauBouton(QPushButton* bouton, int taille, const QColor& couleur)
    : AnneauProgression(taille, couleur, bouton), bouton_(bouton)
{
    hide();
    bouton_->installEventFilter(this);
}

void AnneauBouton::occuper(bool occupe, const QIcon& icone)
{
    bouton_->setIcon(occupe ? QIcon() : icone);
    // Measures the text as it is now, so the caller changes the text before this call.
    if (occupe) placer();
    setVisible(occupe);
}

bool AnneauBouton::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == bouton_ && (evenement->type() == QEvent::Resize || evenement->type() == QEvent::FontChange))
        placer();
    return AnneauProgression::eventFilter(objet, evenement);
}

void AnneauBouton::placer()
{
    // Without an icon the button centres its text alone: the ring goes 6 px before it.
    const int texte = bouton_->fontMetrics().horizontalAdvance(bouton_->text());
    // A 200 px button, 100 px text and 16 px ring give 50 - 6 - 16 = 28; when the text leaves too
    // little room, the ring stops at 4.
    const int x = (bouton_->width() - texte) / 2 - 6 - width();
    move(std::max(4, x), (bouton_->height() - height()) / 2);
}
