#include "screens/shared/refus_formulaire.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>

#include <cstdlib>
#include <limits>

namespace {

QRect dans(QWidget* formulaire, QWidget* w) { return QRect(w->mapTo(formulaire, QPoint(0, 0)), w->size()); }

// The field a shown error line stands under: its buddy, else of the focusable widgets whose
// bottom is above the line's top and which share its columns, the lowest, the nearest to the
// line's left edge among equals (a field before its eye button).
QWidget* champDe(QWidget* formulaire, QLabel* ligne)
{
    if (ligne->buddy()) return ligne->buddy();
    const QRect l = dans(formulaire, ligne);
    QWidget* meilleur = nullptr;
    int basMeilleur = std::numeric_limits<int>::min();
    int ecartMeilleur = std::numeric_limits<int>::max();
    for (QWidget* w : formulaire->findChildren<QWidget*>()) {
        if (w == ligne || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(formulaire) || !w->isEnabled())
            continue;
        const QRect r = dans(formulaire, w);
        if (r.bottom() > l.top() || r.right() < l.left() || r.left() > l.right()) continue;
        const int ecart = std::abs(r.left() - l.left());
        if (r.bottom() > basMeilleur || (r.bottom() == basMeilleur && ecart < ecartMeilleur)) {
            meilleur = w;
            basMeilleur = r.bottom();
            ecartMeilleur = ecart;
        }
    }
    return meilleur;
}

} // namespace

bool montrerPremierRefus(QWidget* formulaire)
{
    if (!formulaire) return false;
    // The lines just shown have no place yet: lay the form out first (nested layouts, then
    // the scroll area's content).
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    QLabel* premiere = nullptr;
    QPoint haut;
    for (QLabel* l : formulaire->findChildren<QLabel*>()) {
        if (l->property("role").toString() != QLatin1String("erreurChamp") || l->text().isEmpty()
            || !l->isVisibleTo(formulaire))
            continue;
        const QPoint p = l->mapTo(formulaire, QPoint(0, 0));
        if (!premiere || p.y() < haut.y() || (p.y() == haut.y() && p.x() < haut.x())) {
            premiere = l;
            haut = p;
        }
    }
    if (!premiere) return false;
    QWidget* champ = champDe(formulaire, premiere);

    // The line, then its field above it.
    montrerDansSesDefilements(premiere, champ);
    if (champ) champ->setFocus(Qt::OtherFocusReason);
    return true;
}

void montrerDansSesDefilements(QWidget* premier, QWidget* second)
{
    if (!premier) return;
    for (QWidget* w = premier->parentWidget(); w; w = w->parentWidget()) {
        auto* zone = qobject_cast<QScrollArea*>(w);
        if (!zone || !zone->widget() || !zone->widget()->isAncestorOf(premier)) continue;
        zone->ensureWidgetVisible(premier, 0, 8);
        if (second && zone->widget()->isAncestorOf(second)) zone->ensureWidgetVisible(second, 0, 8);
    }
}
