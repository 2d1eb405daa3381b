/*
 * Covers a widget with a translucent veil and a busy bar, and takes the focus so that typing lands
 * on the veil. An event filter on the covered widget keeps the two the same size. voilerPendant
 * wraps one use of it: it notes the focus, shows the veil and returns the function that removes
 * it.
 */
#include "screens/shared/overlay_occupe.h"

#include "screens/shared/app_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

OverlayOccupe::OverlayOccupe(QWidget* couvert)
    : QWidget(couvert), texte_(new QLabel(this)), barre_(new QProgressBar(this))
{
    barre_->setRange(0, 0); // busy
    barre_->setTextVisible(false);
    barre_->setFixedSize(160, 6);
    texte_->setTextFormat(Qt::PlainText);
    texte_->setAlignment(Qt::AlignCenter);
    auto* disposition = new QVBoxLayout(this);
    disposition->addStretch();
    disposition->addWidget(barre_, 0, Qt::AlignHCenter);
    disposition->addWidget(texte_, 0, Qt::AlignHCenter);
    disposition->addStretch();
    couvert->installEventFilter(this);
    hide();
}

void OverlayOccupe::montrer(const QString& texte)
{
    texte_->setText(texte);
    texte_->setVisible(!texte.isEmpty());
    setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus();
}

void OverlayOccupe::cacher() { hide(); }

bool OverlayOccupe::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == parentWidget() && evenement->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(objet, evenement);
}

// True tells Qt that Tab has been dealt with, so the focus does not move.
bool OverlayOccupe::focusNextPrevChild(bool) { return true; }

// An accepted key does not climb to the parent, so Escape cannot close a dialog underneath.
void OverlayOccupe::keyPressEvent(QKeyEvent* evenement) { evenement->accept(); }

void OverlayOccupe::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor voile = AppTheme::courant().fond;
    voile.setAlphaF(0.7);
    p.fillRect(rect(), voile);
}

std::function<void()> voilerPendant(QWidget* couvert, const QString& texte)
{
    // Read before montrer, which moves the focus to the veil.
    QPointer<QWidget> focus = couvert->window()->focusWidget();
    auto* voile = new OverlayOccupe(couvert);
    voile->setObjectName(QStringLiteral("voileOccupe"));
    voile->montrer(texte);
    QPointer<OverlayOccupe> garde(voile);
    return [garde, focus] {
        if (!garde)
            return;
        // Deleted at once, which empties garde: a second call returns early.
        delete garde.data();
        if (focus)
            focus->setFocus();
    };
}
