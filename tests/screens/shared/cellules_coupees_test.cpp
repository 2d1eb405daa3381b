#include "screens/shared/nom_coupe.h"

#include "screens/ecrans_support.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/texte_brut.h"

#include <QApplication>
#include <QHelpEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

// A table's cell cut with "…" at its width shows its whole text as its tooltip, as typed; a
// cell that fits has none, and a cell with a tooltip of the model's own keeps that one.
TEST(CellulesCoupees, LeTexteEntierEnInfobulle)
{
    AppTheme::appliquer(false); // as the program at its start: the application's tooltips too
    const QString nomLong = QStringLiteral("<b>Bière</b> blonde de garde brassée à l'ancienne, fût de 30 litres");
    QStandardItemModel modele(3, 1);
    modele.setItem(0, 0, new QStandardItem(nomLong));
    modele.setItem(1, 0, new QStandardItem(QStringLiteral("Eau")));
    auto* propre = new QStandardItem(nomLong);
    propre->setToolTip(QStringLiteral("Périmé le 01/03/2026"));
    modele.setItem(2, 0, propre);
    QTableView vue;
    vue.setModel(&modele);
    vue.setColumnWidth(0, 140);
    vue.resize(320, 200);
    vue.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vue));

    auto infobulle = [&](int ligne) {
        QToolTip::hideText();
        const QPoint centre = vue.visualRect(modele.index(ligne, 0)).center();
        QHelpEvent aide(QEvent::ToolTip, centre, vue.viewport()->mapToGlobal(centre));
        QApplication::sendEvent(vue.viewport(), &aide);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_TRUE(celluleCoupee(&vue, modele.index(0, 0)));
    EXPECT_FALSE(celluleCoupee(&vue, modele.index(1, 0)));
    EXPECT_EQ(infobulle(1), QString()); // first: a tooltip once shown takes a while to go
    EXPECT_EQ(infobulle(0), infobulleBrute(nomLong));
    EXPECT_EQ(infobulle(2), QStringLiteral("Périmé le 01/03/2026"));
    capturer(&vue, QStringLiteral("cellule_coupee"));
    QToolTip::hideText();
}
