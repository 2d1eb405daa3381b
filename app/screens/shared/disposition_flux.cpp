/*
 * Flows a widget's items into lines. One routine, disposer, breaks the lines for both questions Qt
 * asks: heightForWidth runs it without moving anything to learn a height, and setGeometry runs it
 * to place the items, so the two agree for the same width. sizeHint and minimumSize work apart, in
 * plain loops over the same list. The layout owns its items, and a change of the list or of a flag
 * ends in invalidate, which makes Qt ask for the sizes again.
 */
#include "screens/shared/disposition_flux.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

DispositionFlux::DispositionFlux(QWidget* parent, int espaceHorizontal, int espaceVertical)
    : QLayout(parent), espaceHorizontal_(espaceHorizontal), espaceVertical_(espaceVertical)
{
    // Without this the style's default margins would count in the sizes computed below.
    setContentsMargins(0, 0, 0, 0);
}

// takeAt gives null once the list is empty, which ends the loop. Deleting an item leaves its
// widget alone: that belongs to its parent widget.
DispositionFlux::~DispositionFlux()
{
    while (QLayoutItem* element = takeAt(0)) delete element;
}

void DispositionFlux::setEnroulement(bool enroulement)
{
    if (enroulement_ == enroulement) return;
    enroulement_ = enroulement;
    invalidate();
}

void DispositionFlux::setLignesCentrees(bool centrees)
{
    if (centrees_ == centrees) return;
    centrees_ = centrees;
    invalidate();
}

void DispositionFlux::addItem(QLayoutItem* element)
{
    elements_.append(element);
    invalidate();
}

int DispositionFlux::count() const
{
    return int(elements_.size());
}

QLayoutItem* DispositionFlux::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index past the end is an
    // ordinary call.
    return index >= 0 && index < elements_.size() ? elements_.at(index) : nullptr;
}

QLayoutItem* DispositionFlux::takeAt(int index)
{
    if (index < 0 || index >= elements_.size()) return nullptr;
    QLayoutItem* element = elements_.takeAt(index);
    invalidate();
    return element;
}

Qt::Orientations DispositionFlux::expandingDirections() const
{
    return {};
}

bool DispositionFlux::hasHeightForWidth() const
{
    return true;
}

int DispositionFlux::heightForWidth(int largeur) const
{
    return disposer(QRect(0, 0, largeur, 0), false);
}

QSize DispositionFlux::sizeHint() const
{
    // Everything on one line.
    int largeur = 0;
    int hauteur = 0;
    int visibles = 0;
    for (QLayoutItem* element : elements_) {
        if (element->isEmpty()) continue;
        const QSize s = element->sizeHint();
        largeur += s.width();
        hauteur = std::max(hauteur, s.height());
        ++visibles;
    }
    // Three visible items of 50 with a gap of 6 give 150 + 12 = 162; the max keeps an empty layout
    // from counting minus one gap.
    largeur += std::max(0, visibles - 1) * espaceHorizontal_;
    const QMargins m = contentsMargins();
    return QSize(largeur + m.left() + m.right(), hauteur + m.top() + m.bottom());
}

QSize DispositionFlux::minimumSize() const
{
    if (!enroulement_) return sizeHint();
    // One item per line at worst.
    int largeur = 0;
    int hauteur = 0;
    for (QLayoutItem* element : elements_) {
        if (element->isEmpty()) continue;
        // Only the width may shrink to the minimum: disposer keeps each item's preferred height,
        // so the height comes from sizeHint.
        largeur = std::max(largeur, element->minimumSize().width());
        hauteur = std::max(hauteur, element->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(largeur + m.left() + m.right(), hauteur + m.top() + m.bottom());
}

void DispositionFlux::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    disposer(rect, true);
}

int DispositionFlux::disposer(const QRect& zone, bool appliquer) const
{
    const QMargins m = contentsMargins();
    const QRect utile = zone.marginsRemoved(m);
    const int largeurUtile = std::max(0, utile.width());

    struct Place {
        QLayoutItem* element;
        QSize taille;
    };
    QList<QList<Place>> lignes;
    int x = 0;
    for (QLayoutItem* element : elements_) {
        if (element->isEmpty()) continue;
        QSize taille = element->sizeHint();
        // On a line of 200, an item that prefers 300 with a minimum of 120 gets 200; on a line of
        // 100 it gets 120 and sticks out.
        if (enroulement_)
            // An item wider than the line takes the line, down to its own minimum.
            taille.setWidth(std::max(element->minimumSize().width(), std::min(taille.width(), largeurUtile)));
        // With 150 used on a line of 200 and a gap of 6, an item of 44 still fits (exactly 200)
        // and one of 45 wraps. The first item always opens a line, so `lignes.last()` below has
        // one to return.
        const bool nouvelleLigne =
            lignes.isEmpty() || (enroulement_ && x + espaceHorizontal_ + taille.width() > largeurUtile);
        if (nouvelleLigne) {
            lignes.append(QList<Place>());
            x = taille.width();
        } else {
            x += espaceHorizontal_ + taille.width();
        }
        lignes.last().append({element, taille});
    }

    QList<int> hauteurs;
    int contenu = 0;
    for (const QList<Place>& ligne : lignes) {
        int hauteurLigne = 0;
        for (const Place& p : ligne) hauteurLigne = std::max(hauteurLigne, p.taille.height());
        hauteurs.append(hauteurLigne);
        contenu += hauteurLigne;
    }
    contenu += std::max(0, int(lignes.size()) - 1) * espaceVertical_;

    if (appliquer) {
        // Given more height than the lines need, they stay together in the middle, as the
        // items of a box layout would.
        const Qt::LayoutDirection sens = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
        int y = utile.y() + std::max(0, (utile.height() - contenu) / 2);
        for (int i = 0; i < lignes.size(); ++i) {
            int gauche = utile.x();
            if (centrees_) {
                // Starts one gap short because the loop adds a gap after each item: widths 50 and
                // 60 give -6 + 56 + 66 = 116.
                int largeurLigne = -espaceHorizontal_;
                for (const Place& p : lignes.at(i)) largeurLigne += p.taille.width() + espaceHorizontal_;
                gauche += std::max(0, (largeurUtile - largeurLigne) / 2);
            }
            for (const Place& p : lignes.at(i)) {
                const QRect r(QPoint(gauche, y + (hauteurs.at(i) - p.taille.height()) / 2), p.taille);
                // Positions are computed left to right; visualRect mirrors them inside `utile` for
                // a right-to-left parent.
                p.element->setGeometry(QStyle::visualRect(sens, utile, r));
                gauche += p.taille.width() + espaceHorizontal_;
            }
            y += hauteurs.at(i) + espaceVertical_;
        }
    }
    return contenu + m.top() + m.bottom();
}
