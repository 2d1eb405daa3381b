#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// Asks the user to confirm an action, window-modal and without a nested event loop: `suite`
// runs with true on the confirming button, false on the other one ("Annuler" unless named) or
// when the dialog is closed. It never runs when `parent` is gone. A destructive action gets a
// warning icon, a red confirming button and the other button as default. Answers the dialog,
// already open (to name it).
QDialog* demanderConfirmation(QWidget* parent, const QString& titre, const QString& texte,
                          const QString& libelleConfirmer, std::function<void(bool)> suite,
                          bool destructif = false, const QString& libelleRetour = QStringLiteral("Annuler"));
