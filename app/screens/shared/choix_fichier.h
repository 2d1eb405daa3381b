#pragma once

#include <QString>

#include <functional>

class QWidget;

// The system's picker of an existing file, window-modal over `parent`, titled `titre` and
// showing the files of `filtre` ("Base Access (*.accdb *.mdb)"), opened in `dossier` when
// given. `suite` runs once it closes with the path chosen, or an empty text when the user
// cancelled.
void choisirFichierExistant(QWidget* parent, const QString& titre, const QString& filtre,
                            std::function<void(const QString&)> suite, const QString& dossier = {});
