/*
 * Draws the line under a tab bar's current tab, as a child of that bar. A change of tab slides it
 * there, while the bar's own resize, show, font and style events put it there at once. Both paths
 * take their target from `cible()`, an empty rectangle when there is no current tab, which hides
 * the line.
 */
#include "screens/statistiques/indicateur_onglets.h"

#include "screens/shared/app_theme.h"

#include <QEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTabBar>

IndicateurOnglets::IndicateurOnglets(QTabBar* barre)
    : QWidget(barre), barre_(barre), glissement_(new QPropertyAnimation(this, "geometry", this))
{
    setObjectName(QStringLiteral("indicateurOnglets"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    glissement_->setObjectName(QStringLiteral("glissementOnglets"));
    glissement_->setDuration(dureeMs);
    glissement_->setEasingCurve(QEasingCurve::OutCubic);
    connect(barre_, &QTabBar::currentChanged, this, [this] { _glisser(); });
    barre_->installEventFilter(this);
    _placer();
}

QRect IndicateurOnglets::cible() const
{
    const int i = barre_->currentIndex();
    if (i < 0) return {};
    const QRect onglet = barre_->tabRect(i);
    return {onglet.left(), barre_->height() - epaisseur, onglet.width(), epaisseur};
}

bool IndicateurOnglets::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == barre_) {
        switch (evenement->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange: _placer(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(objet, evenement);
}

void IndicateurOnglets::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::courant().primaireTexte);
}

void IndicateurOnglets::_glisser()
{
    const QRect fin = cible();
    if (!barre_->isVisible() || fin.isEmpty()) {
        _placer();
        return;
    }
    glissement_->stop();
    // A slide cut short goes on from where the line now stands, so quick tab changes make no jump.
    glissement_->setStartValue(geometry());
    glissement_->setEndValue(fin);
    glissement_->start();
}

void IndicateurOnglets::_placer()
{
    // Stopped first, since a running slide would overwrite the geometry set below.
    glissement_->stop();
    const QRect fin = cible();
    setVisible(!fin.isEmpty());
    setGeometry(fin);
    raise();
}
