#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

// The operation token of a screen's write (a payment, a return, a stock move…), and whether
// its input may change. The token is made once per attempt and kept while the input is
// unchanged, so that pressing again after a lost answer records nothing twice; after
// "outcome unknown" the input is locked until the write is retried with the same token and
// recorded, or given up after confirmation. Plain class, no widgets. The one holder of a
// screen's token: the checkouts' `EtatEncaissement` keeps its token in one too.
class TentativeEcriture {
public:
    enum class Etat {
        Saisie,         // the input may change
        Enregistrement, // a write runs
        IssueInconnue,  // the last write may have been recorded: input locked
    };

    Etat etat() const { return etat_; }
    // Input changes are refused while a write runs or its outcome is unknown.
    bool saisieVerrouillee() const { return etat_ != Etat::Saisie; }
    const QString& jeton() const { return jeton_; }

    // Starts a write of the input summed up by `signature` (whatever identifies what is
    // recorded: the amounts, the lines, the client…) and answers its token: the same token as
    // the previous attempt when the input is unchanged, else a new one. After an unknown
    // outcome the input cannot have changed: the token is the same whatever the signature.
    QString commencer(const QByteArray& signature);
    // The write is recorded (or found recorded): the next input gets a new token.
    void reussir();
    // This attempt recorded nothing: the input may change and the token stays for an
    // unchanged input. After an unknown outcome an earlier attempt may still be recorded, so
    // the input stays locked and the token kept (a retry while the server restarts).
    void echouer();
    // Refused for a reason that proves no attempt with this token was recorded (the till
    // being closed, stock refused, which come after the token's row): the input may change,
    // even after an unknown outcome, and the token stays for an unchanged input.
    void refuser();
    // The answer was lost: the input is locked, and only a retry or giving up remains.
    void issueInconnue();
    // Given up after confirmation: the token goes with the input it belonged to.
    void abandonner();

private:
    Etat etat_ = Etat::Saisie;
    QString jeton_;
    QByteArray signature_;
    bool inconnue_ = false; // an attempt with this token may be recorded
};

// What a screen shows after "outcome unknown": the message, then "Réessayer" (`reessayer`)
// or the give-up button (`libelleAbandon`), which asks `questionAbandon` before `abandonner`
// runs and comes back here when not confirmed. Closed only by its buttons; window-modal, no
// nested loop; nothing runs once `parent` is gone. Object names: "dialogueIssueInconnue",
// "boutonReessayer", "boutonAbandonner".
void proposerIssueInconnue(
    QWidget* parent, const QString& titre, const QString& message, std::function<void()> reessayer,
    std::function<void()> abandonner, const QString& libelleAbandon = QStringLiteral("Abandonner"),
    const QString& questionAbandon =
        QStringLiteral("L'opération a peut-être été enregistrée. L'abandonner sans le savoir ?"));
