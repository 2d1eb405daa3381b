/*
 * Opens a file picker without waiting for it and hands the result to a callback.
 */
#include "screens/shared/choix_fichier.h"

#include "screens/shared/dialogue_fichier.h"

#include <QFileDialog>

void choisirFichierExistant(QWidget* parent, const QString& titre, const QString& filtre,
                            std::function<void(const QString&)> suite, const QString& dossier)
{
    auto* dialogue = new QFileDialog(parent, titre);
    preparerDialogueFichier(dialogue);
    dialogue->setFileMode(QFileDialog::ExistingFile);
    dialogue->setNameFilter(filtre);
    if (!dossier.isEmpty()) dialogue->setDirectory(dossier);
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    // The signal comes on acceptance and on cancelling alike, so `suite` runs either way; the
    // dialog, which deletes itself on closing, can still be read here.
    QObject::connect(dialogue, &QFileDialog::finished, dialogue, [dialogue, suite = std::move(suite)](int code) {
        const QStringList choix = dialogue->selectedFiles();
        suite(code == QDialog::Accepted && !choix.isEmpty() ? choix.first() : QString());
    });
    dialogue->open();
}
