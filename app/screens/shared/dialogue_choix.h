#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QKeyEvent;
class QPushButton;
class QWidget;

// A dialog that Escape does not close while `bloquant`; with `boutonEchap`, Escape presses
// that button instead.
class DialogueBloquant : public QDialog {
public:
    using QDialog::QDialog;
    bool bloquant = true;
    QPushButton* boutonEchap = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;
};

// A title, a text and buttons; `fini` receives the text of the button pressed, or an empty
// text when the dialog was closed otherwise. A dialog that `bloquant` cannot be closed but
// by its buttons (no Escape). `parDefaut` names the button that opens with the focus and that
// Return presses; `echap` the button that Escape presses. Window-modal, no nested loop.
QDialog* dialogueChoix(QWidget* parent, const QString& nomObjet, const QString& titre, const QString& texte,
                       const QList<QString>& boutons, std::function<void(const QString&)> fini,
                       bool bloquant = true, const QString& parDefaut = QString(),
                       const QString& echap = QString());
