/*
 * Draws the queue of pending folios. A delegate paints each row from the folio the list model
 * holds and from two roles the model answers, locked and selected. The row's height and its
 * drawing are worked out in separate methods from the same font height, so a line or gap changed
 * in one has to be changed in the other. The two text helpers also serve the rest of the screen,
 * through the internal header.
 */
#include "screens/vente/caisse_encaissement_interne.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/glyphe.h"
#include "screens/vente/couleurs_vente.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace EncaissementCaisse {

QString dateHeure(const QDateTime& moment) { return Formatters::dateHeure(moment); }

QString nomDetenteur(const VenteAEncaisser& v)
{
    // A missing name and one made only of blanks both end up empty here, so both get the fallback.
    const QString nom = v.verrouillee_par_nom.value_or(QString()).trimmed();
    return nom.isEmpty() ? QStringLiteral("un collègue") : nom;
}

} // namespace EncaissementCaisse

using namespace EncaissementCaisse;

namespace {

// Paints a pending folio: client, station, lines and time, the holder of another desk's
// lock, the amount and the "Non livré" mark; a folio held elsewhere at 55 % opacity.
class DelegueVente : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Must match the offsets of paint(). With a 16 px font a free row takes 20 + 2 × 16 + 6 =
        // 58 px and a locked one, with its third line, 20 + 3 × 16 + 10 = 78 px; the 20 is the 10
        // px margin kept above and below.
        const int ligne = option.fontMetrics.height();
        const bool verrou = index.data(ModeleVentesEnAttente::roleVerrouillee).toBool();
        // No width of its own: the row takes the list's, whatever it was when asked (a width
        // read before the scroll bar came would make the list scroll sideways).
        return {1, 20 + ligne * (verrou ? 3 : 2) + (verrou ? 10 : 6)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast is not checked: the view's model must be a ModeleVentesEnAttente itself. A
        // proxy model put between them would make this undefined behaviour.
        const auto* modele = static_cast<const ModeleVentesEnAttente*>(index.model());
        const VenteAEncaisser& v = modele->vente(index.row());
        const bool verrou = index.data(ModeleVentesEnAttente::roleVerrouillee).toBool();
        const bool choisie = index.data(ModeleVentesEnAttente::roleSelectionnee).toBool();
        const AppTheme& t = AppTheme::courant();
        p->save();
        if (choisie) p->fillRect(option.rect, CouleursVente::teinteSelection());
        p->setPen(t.bordure);
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        // The row the keyboard stands on (Up, Down, Home, End…), which Return opens.
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(t.primaireTexte, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(option.rect).adjusted(2, 2, -2, -2), 6, 6);
        }
        // Set after the background, the separator and the focus frame, which keep their full
        // strength; what is drawn from here on fades.
        if (verrou) p->setOpacity(0.55);

        const QRect zone = option.rect.adjusted(12, 10, -12, -10);
        const QFontMetrics fm = option.fontMetrics;
        const int h = fm.height();
        QFont gras = option.font;
        gras.setBold(true);

        // Right side: the amount and, when not delivered, the mark under it.
        const QString montant = Formatters::montant(v.montant_total);
        p->setFont(gras);
        // The mark's width counts even when it is not drawn. An amount of 90 px against a mark of
        // 60 px gives 94.
        const int largeurDroite = std::max(QFontMetrics(gras).horizontalAdvance(montant), fm.horizontalAdvance(QStringLiteral("Non livré"))) + 4;
        const QRect droite(zone.right() - largeurDroite, zone.top(), largeurDroite, zone.height());
        p->setPen(t.texte);
        p->drawText(QRect(droite.left(), droite.top(), droite.width(), h), Qt::AlignRight | Qt::AlignVCenter, montant);
        if (v.statut_livraison == nonLivre) {
            p->setFont(option.font);
            p->setPen(CouleursVente::orange());
            p->drawText(QRect(droite.left(), droite.top() + h + 2, droite.width(), h), Qt::AlignRight | Qt::AlignVCenter,
                        QStringLiteral("Non livré"));
        }

        // What the right column leaves, less a gap of 8 px. A row 300 px wide starting at 0, with
        // a right column of 94, leaves 193 - 12 - 8 = 173 px; longer texts are elided to it.
        const int largeurTexte = droite.left() - zone.left() - 8;
        p->setFont(gras);
        p->setPen(t.texte);
        p->drawText(QRect(zone.left(), zone.top(), largeurTexte, h), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(gras).elidedText(v.client_nom, Qt::ElideRight, largeurTexte));
        p->setFont(option.font);
        p->setPen(t.texteSecondaire);
        const QString second = QStringLiteral("%1  •  %2 article(s)  •  %3").arg(v.poste_nom).arg(v.nb_lignes).arg(dateHeure(v.created_at));
        p->drawText(QRect(zone.left(), zone.top() + h + 2, largeurTexte, h), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(second, Qt::ElideRight, largeurTexte));
        if (verrou) {
            // The third line exists only in the taller height sizeHint() gives a locked row. Its
            // icon is a square of one line's height, and the text starts 4 px after it.
            const QRectF icone(zone.left(), zone.top() + 2 * h + 6, h, h);
            peindreGlyphe(*p, Glyphe::cadenas, icone, CouleursVente::orange());
            p->setPen(CouleursVente::orange());
            p->drawText(QRect(zone.left() + h + 4, zone.top() + 2 * h + 6, largeurTexte - h - 4, h),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText(QStringLiteral("Pris par %1").arg(nomDetenteur(v)), Qt::ElideRight, largeurTexte - h - 4));
        }
        // Undoes the opacity, pens and fonts, as the view uses the same painter for the next row.
        p->restore();
    }
};

} // namespace

QStyledItemDelegate* EncaissementCaisse::nouveauDelegueVente(QObject* parent) { return new DelegueVente(parent); }
