/*
 * Shows names cut to the width at hand and gives cut table cells their whole text as a tooltip.
 * The label keeps the full name apart from the displayed text and cuts it afresh whenever name,
 * mode, width or font changes. For item views, one filter on the application answers tooltip
 * requests, asking the cell's delegate whether its text fits.
 */
#include "screens/shared/nom_coupe.h"

#include "screens/shared/texte_brut.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <QResizeEvent>

NomCoupe::NomCoupe(const QString& nom, QWidget* parent, Infobulle infobulle, int largeurMinimale)
    : QLabel(parent), infobulle_(infobulle == Infobulle::oui), largeurMinimale_(largeurMinimale)
{
    setTextFormat(Qt::PlainText);
    // With an ignored width hint, a long name cannot widen the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(largeurMinimale);
    setNom(nom);
}

void NomCoupe::setNom(const QString& nom)
{
    nom_ = nom;
    if (infobulle_)
        setToolTip(nom.isEmpty() ? QString() : infobulleBrute(nom));
    couper();
}

void NomCoupe::setCoupure(Qt::TextElideMode mode)
{
    coupure_ = mode;
    couper();
}

// QLabel's own minimum follows its text and would stop the layout from narrowing the label; only
// its height is kept.
QSize NomCoupe::minimumSizeHint() const { return {largeurMinimale_, QLabel::minimumSizeHint().height()}; }

void NomCoupe::resizeEvent(QResizeEvent* evenement)
{
    QLabel::resizeEvent(evenement);
    couper();
}

void NomCoupe::changeEvent(QEvent* evenement)
{
    QLabel::changeEvent(evenement);
    if (evenement->type() == QEvent::FontChange)
        couper();
}

void NomCoupe::couper()
{
    // Before its first sizing a widget reports a default width that no layout chose, hence the
    // WA_Resized test. Cutting starts from nom_, so a label that widens gets its letters back.
    const int largeur = contentsRect().width();
    setText(testAttribute(Qt::WA_Resized) && largeur > 0 ? fontMetrics().elidedText(nom_, coupure_, largeur) : nom_);
}

bool celluleCoupee(const QAbstractItemView* vue, const QModelIndex& index)
{
    if (!vue || !index.isValid()) return false;
    QAbstractItemDelegate* delegue = vue->itemDelegateForIndex(index);
    if (!delegue) return false;
    QStyleOptionViewItem option;
    option.initFrom(vue);
    option.font = vue->font();
    option.fontMetrics = vue->fontMetrics();
    option.rect = vue->visualRect(index);
    // A delegate asking for 180 in a cell 120 wide means the text is cut.
    return delegue->sizeHint(option, index).width() > option.rect.width();
}

namespace {

// Catches the tooltip requests of the item views' viewports.
class InfobullesCellules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() != QEvent::ToolTip || !objet->isWidgetType()) return false;
        auto* zone = static_cast<QWidget*>(objet);
        auto* vue = qobject_cast<QAbstractItemView*>(zone->parentWidget());
        // Tooltip requests reach the viewport, not the view, and their position is already in the
        // coordinates indexAt expects.
        if (!vue || vue->viewport() != zone) return false;
        const auto* aide = static_cast<QHelpEvent*>(evenement);
        const QModelIndex index = vue->indexAt(aide->pos());
        // Returning false leaves a model's own tooltip to the view's usual handling.
        if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty()) return false;
        const QString texte = index.data(Qt::DisplayRole).toString();
        if (texte.isEmpty() || !celluleCoupee(vue, index)) return false;
        QToolTip::showText(aide->globalPos(), infobulleBrute(texte), zone, vue->visualRect(index));
        return true;
    }
};

} // namespace

void installerInfobullesCellulesCoupees()
{
    static InfobullesCellules* filtre = nullptr;
    // Without an application nothing is recorded, so a later call can still install the filter.
    if (filtre || !qApp) return;
    filtre = new InfobullesCellules(qApp);
    qApp->installEventFilter(filtre);
}
