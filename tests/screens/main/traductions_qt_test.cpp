#include "main/traductions_qt.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

// The toolkit's own texts are French: a field's context menu and a button box.
TEST(TraductionsQt, MenuContextuelEtBoutonsEnFrancais)
{
    EXPECT_TRUE(installerTraductionsQt());
    QLineEdit champ(QStringLiteral("texte"));
    champ.selectAll();
    const std::unique_ptr<QMenu> menu(champ.createStandardContextMenu());
    QStringList textes;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) textes << action->text().section(QLatin1Char('\t'), 0, 0); // without the shortcut
    for (const char* attendu : {"&Annuler", "&Rétablir", "Co&uper", "Cop&ier", "Co&ller", "Supprimer", "Tout sélectionner"})
        EXPECT_TRUE(textes.contains(QString::fromUtf8(attendu))) << attendu << " absent de " << textes.join(" | ").toStdString();

    QDialogButtonBox boutons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    EXPECT_EQ(boutons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
    EXPECT_EQ(boutons.button(QDialogButtonBox::Close)->text(), QStringLiteral("Fermer"));
}
