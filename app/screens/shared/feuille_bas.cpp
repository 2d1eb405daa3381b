/*
 * Builds a sheet that covers its whole window with a veil and carries a panel standing on the
 * bottom edge. The panel's height is kept as one number, fraction_, a share of the window's
 * height; geometrieFinale turns it into a rectangle and _placer applies it after a window resize,
 * a wheel step or a drag. ouvrir shows the sheet and animates the panel's position, while
 * eventFilter takes the events of the window, the panel, its handle and the lists. Lists must be
 * in the content before ouvrir, which is where they get their filter.
 */
#include "screens/shared/feuille_bas.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/suivi_theme.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Shared by all sheets and read in ouvrir, so a rise under way keeps the duration it began with.
int dureeMonteeFeuilles = 200;
}

void FeuilleBas::setDureeMontee(int ms) { dureeMonteeFeuilles = std::max(0, ms); }
int FeuilleBas::dureeMontee() { return dureeMonteeFeuilles; }

FeuilleBas::FeuilleBas(QWidget* contexte, double initiale, double minimum, double maximum)
    : QWidget(contexte->window()), fraction_(initiale), minimum_(minimum), maximum_(maximum)
{
    setObjectName(QStringLiteral("feuilleBas"));
    // Closing also deletes the sheet: a pointer kept to it is no longer valid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    panneau_ = new QFrame(this);
    panneau_->setObjectName(QStringLiteral("panneauFeuille"));
    panneau_->setAutoFillBackground(true);
    panneau_->setStyleSheet(QStringLiteral("QFrame#panneauFeuille { background: palette(window); border-top-left-radius: 20px;"
                                           " border-top-right-radius: 20px; }"));
    // Only the position is animated; the size is set apart, in _placer.
    montee_ = new QPropertyAnimation(panneau_, "pos", this);
    montee_->setEasingCurve(QEasingCurve::OutCubic);
    auto* racine = new QVBoxLayout(panneau_);
    racine->setContentsMargins(16, 10, 16, 8);
    entete_ = new QHBoxLayout;
    poignee_ = new QWidget;
    poignee_->setObjectName(QStringLiteral("poigneeFeuille"));
    poignee_->setFixedSize(36, 5);
    // The handle in the faint colour of what cannot be chosen: seen, never read.
    suivreTheme(poignee_, [p = poignee_](const AppTheme& t) {
        p->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(t.texteInactif.name()));
    });
    poignee_->setCursor(Qt::SizeVerCursor);
    entete_->addWidget(poignee_, 0, Qt::AlignVCenter);
    entete_->addSpacing(8);
    racine->addLayout(entete_);
    contenu_ = new QVBoxLayout;
    racine->addLayout(contenu_, 1);
    // The handle and the top of the panel drag it.
    panneau_->installEventFilter(this);
    poignee_->installEventFilter(this);
    parentWidget()->installEventFilter(this);
    setFraction(initiale);
}

void FeuilleBas::setFraction(double f)
{
    // Stopped first, because _placer merely moves the end point while the animation runs and the
    // panel would not take its new place at once.
    montee_->stop();
    fraction_ = std::clamp(f, minimum_, maximum_);
    _placer();
}

QRect FeuilleBas::geometrieFinale() const
{
    const QSize zone = parentWidget()->size();
    // Truncated once and used for both top and height, so the panel stays flush with the bottom:
    // 801 high at 0.5 gives a height of 400 and a top of 401.
    const int h = int(zone.height() * fraction_);
    return {0, zone.height() - h, zone.width(), h};
}

bool FeuilleBas::monteeEnCours() const { return montee_->state() == QAbstractAnimation::Running; }

void FeuilleBas::terminerMontee()
{
    if (!monteeEnCours()) return;
    montee_->stop();
    panneau_->setGeometry(geometrieFinale());
}

// Only lists that sit directly in the content layout are found. The filter goes on the viewport,
// since that is the widget that receives the wheel.
void FeuilleBas::ouvrir()
{
    // The lists of the content follow the wheel together with the panel.
    for (int i = 0; i < contenu_->count(); ++i)
        if (auto* liste = qobject_cast<QAbstractScrollArea*>(contenu_->itemAt(i)->widget()))
            liste->viewport()->installEventFilter(this);
    _placer();
    show();
    raise();
    setFocus();
    // With a duration of 0 the panel stays where _placer has just put it.
    if (dureeMonteeFeuilles > 0) {
        const QRect fin = geometrieFinale();
        montee_->setDuration(dureeMonteeFeuilles);
        montee_->setStartValue(QPoint(0, height()));
        montee_->setEndValue(fin.topLeft());
        panneau_->move(0, height());
        montee_->start();
    }
}

void FeuilleBas::_placer()
{
    setGeometry(parentWidget()->rect());
    const QRect fin = geometrieFinale();
    if (monteeEnCours()) {
        // The window changed during the rise: it ends where the panel now belongs.
        panneau_->resize(fin.size());
        montee_->setEndValue(fin.topLeft());
    } else {
        panneau_->setGeometry(fin);
    }
}

bool FeuilleBas::_molette(QAbstractScrollArea* liste, QWheelEvent* evenement)
{
    // Pixels towards the top of the list (positive) or its end (negative).
    const int pixels = evenement->pixelDelta().y() != 0 ? evenement->pixelDelta().y() : evenement->angleDelta().y() / 2;
    if (pixels == 0 || height() <= 0) return false;
    // A common wheel notch of 120 counts as 60 pixels, which is 0.075 of a sheet 800 high.
    const double pas = double(std::abs(pixels)) / height();
    const QScrollBar* barre = liste->verticalScrollBar();
    // Returning true swallows the wheel event, so the list stays still while the panel grows. Once
    // the maximum is reached this test fails and the list scrolls.
    if (pixels < 0 && fraction_ < maximum_) {
        setFraction(fraction_ + pas);
        return true;
    }
    if (pixels > 0 && barre->value() <= barre->minimum() && fraction_ > minimum_) {
        setFraction(fraction_ - pas);
        return true;
    }
    return false;
}

bool FeuilleBas::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == parentWidget()) {
        if (evenement->type() == QEvent::Resize) _placer();
        return false;
    }
    if (evenement->type() == QEvent::Wheel) {
        // The filtered object is the viewport, so the list is its parent. For the panel or the
        // handle the cast gives null and the event goes on.
        auto* liste = qobject_cast<QAbstractScrollArea*>(objet->parent());
        return liste && _molette(liste, static_cast<QWheelEvent*>(evenement));
    }
    if (objet != poignee_ && objet != panneau_) return false;
    const QEvent::Type type = evenement->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto* souris = static_cast<QMouseEvent*>(evenement);
    switch (type) {
    case QEvent::MouseButtonPress: {
        const bool surEntete = objet == poignee_ || souris->position().y() < 40;
        if (!surEntete || souris->button() != Qt::LeftButton) break;
        // A drag during the rise takes the panel where it stands.
        if (monteeEnCours()) {
            montee_->stop();
            // The share is read back from the position: a panel top at 500 in a sheet 800 high
            // gives 300 / 800 = 0.375. A panel still below its minimum jumps up to it.
            fraction_ = std::clamp(double(height() - panneau_->y()) / std::max(1, height()), minimum_, maximum_);
            _placer();
        }
        glisse_ = true;
        sousMinimum_ = false;
        // Measured after _placer, which may have moved the panel, and in the sheet's coordinates,
        // as the panel's own move with the drag. Held at 510 with the top at 500 gives 10; a
        // pointer at 310 then puts the top at 300, a share of 0.625.
        prise_ = mapFromGlobal(souris->globalPosition().toPoint()).y() - panneau_->y();
        return true;
    }
    case QEvent::MouseMove:
        if (glisse_) {
            const int haut = mapFromGlobal(souris->globalPosition().toPoint()).y() - prise_;
            const double voulue = double(height() - haut) / std::max(1, height());
            sousMinimum_ = voulue < minimum_;
            if (sousMinimum_) {
                // Below its minimum the panel goes down with the pointer; letting go closes it.
                fraction_ = minimum_;
                // The height stays at the minimum while the top follows the pointer. Dragging back
                // above the minimum clears sousMinimum_ and setFraction restores the normal place.
                panneau_->setGeometry(0, std::max(haut, 0), width(), int(height() * minimum_));
            } else {
                setFraction(voulue);
            }
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (glisse_) {
            glisse_ = false;
            if (sousMinimum_) close();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

void FeuilleBas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::courant().voile);
}

// Presses that the panel and its children ignore climb to the sheet too, hence the test of the
// position.
void FeuilleBas::mousePressEvent(QMouseEvent* evenement)
{
    // A click outside the panel closes the sheet; nothing under it receives the click.
    if (!panneau_->geometry().contains(evenement->position().toPoint())) close();
}

void FeuilleBas::keyPressEvent(QKeyEvent* evenement)
{
    if (evenement->key() == Qt::Key_Escape) close();
}
