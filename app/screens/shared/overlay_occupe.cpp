#include "screens/shared/overlay_occupe.h"

#include "core/theme/app_theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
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

void OverlayOccupe::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor voile = AppTheme::courant().fond;
    voile.setAlphaF(0.7);
    p.fillRect(rect(), voile);
}
