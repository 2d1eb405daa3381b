#pragma once

#include "core/sql/connexion_sql.h"
#include "core/utils/tache.h"
#include "screens/shared/issue_ecriture.h"
#include "screens/shared/tentative_ecriture.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// A screen's write that moves money or stock, run under the token of its TentativeEcriture:
// the input locked while it runs; after "outcome unknown" still locked, with only "Réessayer"
// (the same token: recorded once) or giving up after confirmation.
template <class T>
struct EcritureEcran {
    QByteArray signature;                          // what identifies the input
    std::function<T(const QString& jeton)> ecrire; // the service call, off the GUI thread
    std::function<bool(const T&)> enregistre;      // whether the answer is a recorded write
    // The input locked (a write runs, or its outcome is unknown: TentativeEcriture::etat) or
    // free again; called at each change.
    std::function<void(bool verrouille)> verrouiller;
    std::function<void(const T&)> reussite; // recorded, or found recorded by a retry
    // Nothing recorded: the message of the refusal or failure, empty for an answer that
    // records nothing.
    std::function<void(const QString& message)> echec;
    QString titreIssueInconnue;
    std::function<void()> abandon; // given up after an unknown outcome; may be empty
};

// Runs `e` once; `contexte` gets the answers (none once it is gone) and the retry dialog.
template <class T>
void lancerEcriture(QWidget* contexte, std::shared_ptr<TentativeEcriture> tentative,
                    std::shared_ptr<const EcritureEcran<T>> e)
{
    const auto inconnue = [contexte, tentative, e](const QString& message) {
        tentative->issueInconnue();
        e->verrouiller(true); // no write runs now, and the input stays locked
        proposerIssueInconnue(
            contexte, e->titreIssueInconnue, message,
            [contexte, tentative, e] { lancerEcriture(contexte, tentative, e); },
            [tentative, e] {
                tentative->abandonner();
                e->verrouiller(false);
                if (e->abandon) e->abandon();
            });
    };
    const auto echec = [tentative, e, inconnue](const QString& message) {
        tentative->echouer();
        // A retry that failed after an unknown outcome: the first attempt may still be recorded.
        if (tentative->saisieVerrouillee()) {
            inconnue(message.isEmpty() ? ErreurBd::messageIssueInconnue() : message);
            return;
        }
        e->verrouiller(false);
        e->echec(message);
    };
    const QString jeton = tentative->commencer(e->signature);
    e->verrouiller(true);
    lancerTache(
        contexte,
        [ecrire = e->ecrire, jeton] { return essayerEcriture([&] { return ecrire(jeton); }); },
        [tentative, e, inconnue, echec](const IssueEcriture<T>& r) {
            if (r.inconnue) return inconnue(ErreurBd::messageIssueInconnue());
            if (!e->enregistre(r.reponse)) return echec(QString());
            tentative->reussir();
            e->verrouiller(false);
            e->reussite(r.reponse);
        },
        echec);
}
