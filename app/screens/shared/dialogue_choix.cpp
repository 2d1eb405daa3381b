/*
 * Builds a modal question with a row of buttons and answers through a callback once it is closed.
 * A click stores its button's text in a string shared by the handlers and ends the dialog; the
 * finished handler then passes the string on, still empty if no button was pressed. Escape and
 * closing requests go through the two overrides, which obey the same blocking flag.
 */
#include "screens/shared/dialogue_choix.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

void DialogueBloquant::keyPressEvent(QKeyEvent* e)
{
    // click() runs the button's ordinary handler, so `fini` gets that button's text even while the
    // dialog blocks. With the button disabled, Escape falls under the rule below.
    if (e->key() == Qt::Key_Escape && boutonEchap && boutonEchap->isEnabled()) {
        boutonEchap->click();
        return;
    }
    if (bloquant && e->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(e);
}

// QDialog's close event also comes through here and is ignored if the dialog stays visible, so the
// window's close button is refused too. The choice buttons are not held back: they call done()
// directly.
void DialogueBloquant::reject()
{
    if (!bloquant) QDialog::reject();
}

QDialog* dialogueChoix(QWidget* parent, const QString& nomObjet, const QString& titre, const QString& texte,
                            const QList<QString>& boutons, std::function<void(const QString&)> fini, bool bloquant,
                            const QString& parDefaut, const QString& echap)
{
    auto* dialogue = new DialogueBloquant(parent);
    dialogue->bloquant = bloquant;
    dialogue->setObjectName(nomObjet);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setWindowTitle(titre);
    auto* colonne = new QVBoxLayout(dialogue);
    auto* libelleTitre = new QLabel(titre, dialogue);
    libelleTitre->setTextFormat(Qt::PlainText);
    QFont f = libelleTitre->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    libelleTitre->setFont(f);
    colonne->addWidget(libelleTitre);
    auto* libelleTexte = new QLabel(texte, dialogue);
    libelleTexte->setObjectName(QStringLiteral("texteDialogue"));
    libelleTexte->setTextFormat(Qt::PlainText);
    libelleTexte->setWordWrap(true);
    colonne->addWidget(libelleTexte);
    auto* rangee = new QHBoxLayout;
    rangee->addStretch();
    auto choix = std::make_shared<QString>();
    for (const QString& b : boutons) {
        auto* bouton = new QPushButton(b, dialogue);
        // Push buttons in a dialog are auto-default otherwise, and Return would press whichever
        // has the focus instead of only the `parDefaut` one.
        bouton->setAutoDefault(false);
        rangee->addWidget(bouton);
        if (b == parDefaut) {
            bouton->setDefault(true);
            bouton->setFocus();
        }
        if (b == echap) dialogue->boutonEchap = bouton;
        QObject::connect(bouton, &QPushButton::clicked, dialogue, [dialogue, choix, b] {
            *choix = b;
            dialogue->done(QDialog::Accepted);
        });
    }
    colonne->addLayout(rangee);
    QObject::connect(dialogue, &QDialog::finished, dialogue, [choix, fini = std::move(fini)](int) {
        if (fini) fini(*choix);
    });
    dialogue->setMinimumWidth(380);
    dialogue->open();
    return dialogue;
}
