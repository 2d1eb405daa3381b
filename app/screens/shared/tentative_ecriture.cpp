/*
 * Carries a write from its token to its outcome: `commencer` hands out the token, then `reussir`,
 * `echouer`, `refuser` or `issueInconnue` sets the state the screen is left in. `inconnue_` is
 * kept apart from `etat_`, which `commencer` overwrites, so that a retry still knows an earlier
 * attempt is in doubt. `proposerIssueInconnue` does not touch the class: it only runs the
 * callbacks it is given.
 */
#include "screens/shared/tentative_ecriture.h"

#include "screens/shared/dialogue_choix.h"
#include "screens/shared/dialogue_confirmation.h"
#include "services/base/jeton_operation.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

QString TentativeEcriture::commencer(const QByteArray& signature)
{
    // Input A gets T1, A again keeps T1, and B gets T2; while an outcome is in doubt, even B keeps
    // T1.
    if (!inconnue_ && (jeton_.isEmpty() || signature != signature_)) {
        jeton_ = JetonOperation::nouveau();
        signature_ = signature;
    }
    etat_ = Etat::Enregistrement;
    return jeton_;
}

void TentativeEcriture::reussir()
{
    etat_ = Etat::Saisie;
    inconnue_ = false;
    jeton_.clear();
    signature_.clear();
}

void TentativeEcriture::echouer() { etat_ = inconnue_ ? Etat::IssueInconnue : Etat::Saisie; }

void TentativeEcriture::refuser()
{
    // Token and signature stay, so `commencer` replaces them only if the signature differs.
    inconnue_ = false;
    etat_ = Etat::Saisie;
}

void TentativeEcriture::issueInconnue()
{
    inconnue_ = true;
    etat_ = Etat::IssueInconnue;
}

void TentativeEcriture::abandonner() { reussir(); }

void proposerIssueInconnue(QWidget* parent, const QString& titre, const QString& message,
                           std::function<void()> reessayer, std::function<void()> abandonner,
                           const QString& libelleAbandon, const QString& questionAbandon)
{
    if (!parent) return;
    QPointer<QWidget> garde(parent);
    const QString reessai = QStringLiteral("Réessayer");
    QDialog* dialogue = dialogueChoix(
        parent, QStringLiteral("dialogueIssueInconnue"), titre, message, {libelleAbandon, reessai},
        [=](const QString& choix) {
            if (!garde) return;
            if (choix == reessai) {
                reessayer();
                return;
            }
            demanderConfirmation(
                garde, libelleAbandon, questionAbandon, QStringLiteral("Abandonner"),
                [=](bool oui) {
                    if (!garde) return;
                    if (oui) abandonner();
                    else proposerIssueInconnue(garde, titre, message, reessayer, abandonner, libelleAbandon,
                                               questionAbandon);
                },
                true);
        });
    // Buttons are told apart by their text alone, as the choice above is, so `libelleAbandon` must
    // differ from "Réessayer".
    for (QPushButton* bouton : dialogue->findChildren<QPushButton*>())
        bouton->setObjectName(bouton->text() == reessai ? QStringLiteral("boutonReessayer")
                                                        : QStringLiteral("boutonAbandonner"));
}
