/*
 * Drains a layout from its front, recursing into nested ones before deleting them.
 */
#include "screens/shared/vider_disposition.h"

#include <QLayout>
#include <QWidget>

void viderDisposition(QLayout* disposition)
{
    while (QLayoutItem* element = disposition->takeAt(0)) {
        if (QWidget* w = element->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* interne = element->layout()) {
            viderDisposition(interne);
        }
        // A widget's item does not own the widget, hence the `deleteLater` above.
        delete element;
    }
}
