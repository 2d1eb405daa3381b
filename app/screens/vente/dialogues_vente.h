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

// A title, a text and buttons; `fini` receives the text of the button pressed, or an empty
// text when the dialog was closed otherwise. A dialog that `bloquant` cannot be closed but
// by its buttons (no Escape).
QDialog* dialogueChoixVente(QWidget* parent, const QString& nomObjet, const QString& titre, const QString& texte,
                            const QList<QString>& boutons, std::function<void(const QString&)> fini,
                            bool bloquant = true);

// After a recording whose outcome is unknown: "Réessayer" runs `reessayer`; "Abandonner le
// panier" asks for a confirmation first and runs `abandonner`, or offers the choice again.
// Closed only by its buttons (object name "dialogueIssueInconnue").
void proposerIssueInconnue(QWidget* parent, const QString& titre, std::function<void()> reessayer,
                           std::function<void()> abandonner);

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
