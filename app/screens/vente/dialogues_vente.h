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

// "Nouvel avoir": "Créer" closes it only with an amount that reads as a number above 0;
// `fini` receives the entry, or none on "Annuler" or a click outside.
QDialog* dialogueNouvelAvoir(QWidget* parent, std::function<void(std::optional<SaisieNouvelAvoir>)> fini);

// The wait for the payment terminal: "Envoi de <montant> au TPE…" with a spinner; closed by
// the caller.
QDialog* dialogueAttenteTpe(QWidget* parent, double montant);
