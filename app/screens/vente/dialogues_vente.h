#pragma once

#include "models/avoir.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// The small dialogs of the direct sale screen. Each is window-modal, opened without a nested
// event loop, and answers once through its callback, never after `parent` is gone.



// What "Nouvel avoir" asks: the customer, the amount, a reason and notes, trimmed.
struct SaisieNouvelAvoir {
    QString client;
    double montant = 0;
    QString motif;
    QString notes;
};

// "Nouvel avoir": "Créer", with an amount that reads as a number above 0, runs `creer` off the
// GUI thread with the entry and its operation token; the dialog stays open and locked
// meanwhile and closes once the credit note is recorded (`cree`) or refused (`echec`: the
// message, empty when `creer` answered none). After an unknown outcome it stays locked with
// "Réessayer" (the same token) or giving up. "Annuler" or a click outside closes it while
// nothing runs; nothing is called then.
QDialog* dialogueNouvelAvoir(
    QWidget* parent, std::function<std::optional<Avoir>(const SaisieNouvelAvoir&, const QString& jeton)> creer,
    std::function<void(const Avoir&)> cree, std::function<void(const QString&)> echec);

// The wait for the payment terminal: "Envoi de <montant> au TPE…" with a spinner; closed by
// the caller.
QDialog* dialogueAttenteTpe(QWidget* parent, double montant);
