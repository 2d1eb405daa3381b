/*
 * Gives `ecran` its layout, so it must not have one yet; the scroll area stretches the returned
 * page to its own size and owns it.
 */
#include "screens/auth/page_defilante.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

QWidget* pageDefilante(QWidget* ecran)
{
    auto* racine = new QVBoxLayout(ecran);
    racine->setContentsMargins(0, 0, 0, 0);
    auto* defilement = new QScrollArea(ecran);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    racine->addWidget(defilement);
    auto* page = new QWidget;
    defilement->setWidget(page);
    return page;
}
