#include "screens/shared/dialogue_voile.h"

#include "screens/shared/app_theme.h"

#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

DialogueVoile::DialogueVoile(QWidget* parent, bool fermeParClicExterieur, int marge)
    : QDialog(parent), fenetre_(parent ? parent->window() : nullptr), fermeParClicExterieur_(fermeParClicExterieur),
      marge_(marge)
{
    boite_ = new QFrame(this);
    if (fenetre_) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        // Repaints of the window coalesced into one picture per interval.
        rafraichissement_ = new QTimer(this);
        rafraichissement_->setSingleShot(true);
        rafraichissement_->setInterval(intervalleRafraichissementMs);
        connect(rafraichissement_, &QTimer::timeout, this, &DialogueVoile::redessinerFenetre);
        fenetre_->installEventFilter(this);
        couvrirFenetre();
    }
}

QRect DialogueVoile::cadreBoite(const QRect& zone) const
{
    QRect cadre(QPoint(0, 0), boite_->sizeHint().expandedTo(boite_->minimumSize()).boundedTo(zone.size()));
    cadre.moveCenter(zone.center());
    return cadre;
}

void DialogueVoile::couvrirFenetre()
{
    fond_ = fenetre_->grab();
    setGeometry(QRect(fenetre_->mapToGlobal(QPoint(0, 0)), fenetre_->size()));
    update();
}

void DialogueVoile::redessinerFenetre()
{
    if (!isVisible()) return;
    fond_ = fenetre_->grab();
    update();
}

void DialogueVoile::placerBoite()
{
    boite_->setGeometry(cadreBoite(rect().adjusted(marge_, marge_, -marge_, -marge_)));
    // The box's content is clipped to its shape.
    boite_->setMask(QRegion(boite_->rect()));
}

bool DialogueVoile::event(QEvent* evenement)
{
    // The box's preferred size changed (a message shown under a field): placed again.
    if (evenement->type() == QEvent::LayoutRequest) placerBoite();
    return QDialog::event(evenement);
}

bool DialogueVoile::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == fenetre_) {
        if (evenement->type() == QEvent::Resize || evenement->type() == QEvent::Move)
            couvrirFenetre();
        // Something in the window is to be painted again: so is its picture under the veil.
        else if (evenement->type() == QEvent::UpdateRequest && isVisible() && !rafraichissement_->isActive())
            rafraichissement_->start();
    }
    return QDialog::eventFilter(objet, evenement);
}

void DialogueVoile::mousePressEvent(QMouseEvent* evenement)
{
    if (fenetre_ && fermeParClicExterieur_ && !boite_->geometry().contains(evenement->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(evenement);
}

void DialogueVoile::paintEvent(QPaintEvent*)
{
    QPainter peintre(this);
    if (fond_.isNull()) {
        peintre.fillRect(rect(), AppTheme::courant().fond);
        return;
    }
    peintre.drawPixmap(rect(), fond_);
    peintre.fillRect(rect(), AppTheme::courant().voile);
}

void DialogueVoile::resizeEvent(QResizeEvent* evenement)
{
    QDialog::resizeEvent(evenement);
    placerBoite();
}

void DialogueVoile::setVisible(bool visible)
{
    // Without a window and not sized by its owner: as large as the box and its margin, from
    // before it is shown (the size it opens at is the one it keeps, see taille_dialogues.h).
    if (visible && !fenetre_ && !testAttribute(Qt::WA_Resized))
        resize(cadreBoite(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)).size() + QSize(2 * marge_, 2 * marge_));
    QDialog::setVisible(visible);
}

void DialogueVoile::showEvent(QShowEvent* evenement)
{
    QDialog::showEvent(evenement);
    placerBoite();
    // The window may have changed since the veil was made.
    if (rafraichissement_) rafraichissement_->start();
}
