/*
 * Checks on live widgets that the texts Qt itself supplies come out in French. One test reads the
 * actions of a line edit's context menu and the labels of a button box; the other opens the
 * application's file chooser on a temporary folder whose content is known. There, cells, headers,
 * labels, button texts and tooltips are gathered in one list, which a pattern of English words
 * then searches. The folder's model fills in the background, so its row count is waited for before
 * anything is read.
 */
#include "main/traductions_qt.h"

#include "core/utils/formatters.h"
#include "screens/ecrans_support.h"
#include "screens/shared/choix_fichier.h"
#include "support/attente.h"

#include <QAction>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

// The toolkit's own texts are French: a field's context menu and a button box.
TEST(TraductionsQt, MenuContextuelEtBoutonsEnFrancais)
{
    // Installed before the menu and the box are built, because Qt looks their texts up as it
    // creates them.
    EXPECT_TRUE(installerTraductionsQt());
    QLineEdit champ(QStringLiteral("texte"));
    champ.selectAll();
    // The caller owns this menu; declared after the field, it is destroyed first, so the field
    // never deletes it a second time.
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

// A file dialog of the application speaks French whatever the system's language: its words,
// its columns, a folder's type and the dates (no "Folder", no "Dec").
TEST(TraductionsQt, DialogueDeFichierEnFrancais)
{
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    ASSERT_TRUE(QDir(dossier.path()).mkdir(QStringLiteral("Archives")));
    QFile fichier(dossier.filePath(QStringLiteral("rapport.pdf")));
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    // 2048 bytes make the size column show a unit, so an untranslated "KiB" or "KB" would be
    // caught.
    fichier.write(QByteArray(2048, 'x'));
    fichier.close();

    QWidget parent;
    parent.resize(900, 600);
    parent.show();
    // The callback stays empty since no file gets chosen; the call returns with the dialog open as
    // a child of the parent.
    choisirFichierExistant(&parent, QStringLiteral("Choisir"), QStringLiteral("PDF (*.pdf)"), [](const QString&) {},
                           dossier.path());
    auto* dialogue = parent.findChild<QFileDialog*>();
    ASSERT_NE(dialogue, nullptr);
    // A native dialog would follow the system's language and have no child widgets to read.
    EXPECT_TRUE(dialogue->testOption(QFileDialog::DontUseNativeDialog));
    auto* detail = dialogue->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(detail, nullptr);
    // The detailed view, as a user who switches to it sees it.
    if (auto* bouton = dialogue->findChild<QAbstractButton*>(QStringLiteral("detailModeButton"))) bouton->click();
    QAbstractItemModel* modele = detail->model();
    // The two rows are the folder and the PDF, which passes the filter.
    ATTENDRE(modele->rowCount(detail->rootIndex()) == 2);

    QStringList cellules;
    QString typeDossier, dateDossier;
    for (int ligne = 0; ligne < 2; ++ligne) {
        const QString nom = modele->index(ligne, 0, detail->rootIndex()).data().toString();
        for (int colonne = 0; colonne < 4; ++colonne)
            cellules << modele->index(ligne, colonne, detail->rootIndex()).data().toString();
        // The row is found by its name, so the sort order does not matter.
        if (nom == QStringLiteral("Archives")) {
            typeDossier = modele->index(ligne, 2, detail->rootIndex()).data().toString();
            dateDossier = modele->index(ligne, 3, detail->rootIndex()).data().toString();
        }
    }
    EXPECT_EQ(typeDossier, QStringLiteral("Dossier"));
    EXPECT_EQ(dateDossier, Formatters::dateHeure(QFileInfo(dossier.filePath(QStringLiteral("Archives"))).lastModified()));
    for (int colonne = 0; colonne < 4; ++colonne)
        cellules << modele->headerData(colonne, Qt::Horizontal).toString();
    for (QLabel* l : dialogue->findChildren<QLabel*>())
        if (l->isVisible()) cellules << l->text();
    for (QAbstractButton* b : dialogue->findChildren<QAbstractButton*>())
        if (b->isVisible()) cellules << b->text() << b->toolTip();
    // The word bounds and the case keep French words out: "Mar" matches "Mar 3" but neither
    // "Mardi" nor "mars".
    const QRegularExpression anglais(QStringLiteral(
        "\\b(Folder|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec|Look in|File name|Files of type|Cancel|Open|"
        "Name|Size|Date Modified|bytes|KiB|KB|Detail View|List View|Back|Forward|Parent Directory)\\b"));
    for (const QString& texte : std::as_const(cellules))
        EXPECT_FALSE(anglais.match(texte).hasMatch()) << texte.toStdString();
    capturer(dialogue, QStringLiteral("dialogue_fichier_francais"));
    dialogue->close();
}
