#pragma once

// The stock dialogs' write of their cart, shared by the dialogs that record one operation.

#include "core/utils/tache.h"
#include "screens/shared/issue_ecriture.h"
#include "screens/stock/dialogue_panier_stock.h"

template <class T>
void DialoguePanierStock::lancerOperation(const QByteArray& signature, std::function<T(const QString& jeton)> operation,
                                          std::function<bool(const T&)> enregistre, const QString& erreur,
                                          std::function<void(const T&)> reussite)
{
    const std::optional<QString> jeton = commencerEcriture(signature);
    if (!jeton) return;
    lancerTache(
        this,
        [operation = std::move(operation), jeton = *jeton] { return essayerEcriture([&] { return operation(jeton); }); },
        [this, enregistre = std::move(enregistre), erreur, reussite = std::move(reussite)](const IssueEcriture<T>& issue) {
            if (!isVisible()) return; // closed meanwhile: the answer is not ours to show
            if (issue.inconnue) {
                ecritureInconnue([this] { lancerValidation(); });
                return;
            }
            if (!enregistre(issue.reponse)) {
                ecritureEchouee();
                snack(erreur, true);
                return;
            }
            ecritureReussie();
            reussite(issue.reponse);
        },
        // A refusal worded for the user (a restore in progress, a value too long, a lost
        // connection) reaches the dialog as it stands; any other failure says `erreur`.
        [this, erreur](const QString& message) {
            if (!isVisible()) return;
            ecritureEchouee();
            snack(message.isEmpty() ? erreur : message, true);
        });
}
