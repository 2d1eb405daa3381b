#pragma once

#include "screens/shared/tentative_ecriture.h"

#include <QString>

#include <optional>

// The checkout of one cart, as the three sale screens (direct sale, sale station, cash
// collection) run it: its phase, the operation's token and a card share the payment
// terminal approved for this cart. No widgets: the screens ask it before they act.
//
// - saisie: the cart and amounts are open to input.
// - enregistrement: a checkout runs (from the press of its button until the screen ends it,
//   receipt dialogs included): input waits and the cart stays as it was taken.
// - issueInconnue: the commit got no answer, so the operation may be recorded. Nothing
//   changes but a retry with the same token, or the cart abandoned.
//
// The token is made at the first start of an operation and kept for every retry, whatever
// their failures, until the operation is recorded or abandoned. It is held by a
// `TentativeEcriture` whose input is the whole checkout (one signature), which also holds
// "outcome unknown"; this class adds the time between recording and the end of the receipt,
// and the card approval.
class EtatEncaissement {
public:
    enum class Phase { saisie, enregistrement, issueInconnue };

    virtual ~EtatEncaissement() = default;

    Phase phase() const;
    bool enSaisie() const { return phase() == Phase::saisie; }
    bool enEnregistrement() const { return phase() == Phase::enregistrement; }
    bool issueInconnue() const { return phase() == Phase::issueInconnue; }
    // The token of the operation under way; empty when none was started.
    const QString& jeton() const { return tentative_.jeton(); }
    // Whether the running attempt is a retry after an unknown outcome.
    bool reprise() const { return reprise_; }

    // saisie → enregistrement. False, and nothing changes, in any other phase.
    bool commencer();
    // issueInconnue → enregistrement, with the same token.
    bool reessayer();

    // The attempt's outcomes, each from enregistrement only.
    // Recorded: the token and the card approval are spent; the phase stays enregistrement
    // until the screen ends the checkout (terminer).
    void enregistree();
    // Refused for a reason that proves nothing was recorded (the till being closed, stock
    // refused, which come after the token's row): back to saisie, the token kept.
    void refusee();
    // A failure that says nothing of an earlier attempt: after a first attempt nothing was
    // recorded (back to saisie); after a retry the outcome is still unknown.
    void echouee();
    // The commit got no answer.
    void inconnue();

    // enregistrement → saisie: the checkout stopped before recording, or its receipt is over.
    // False after an unknown outcome, which only a retry or abandoning ends.
    bool terminer();
    // The cart is given up (after an unknown outcome, or emptied by hand): back to saisie,
    // the token and the card approval dropped. False while an attempt runs.
    bool abandonner();

    // A card share approved by the terminal for this cart, during its checkout.
    void approuverCarte(double montant);
    const std::optional<double>& carteApprouvee() const { return carteApprouvee_; }
    // The cashier confirmed the payment was cancelled on the terminal.
    void annulerCarte() { carteApprouvee_.reset(); }

    // Whether a line may be added or the cart, amounts or client changed.
    bool saisieAutorisee() const { return enSaisie(); }
    // Why the whole cart may not be replaced (a parked cart resumed, another folio opened),
    // or none.
    std::optional<QString> refusRemplacement() const;

protected:
    // Called when the phase goes back to saisie: what the attempt carried is let go.
    virtual void retourSaisie() {}

private:
    void versSaisie();

    TentativeEcriture tentative_;
    bool enregistreeNonTerminee_ = false; // recorded; the screen has not ended the checkout yet
    bool reprise_ = false;
    std::optional<double> carteApprouvee_;
};

// The same checkout holding what the screen records: taken once at the start, read by the
// attempt, its retries and the receipt, and let go when the phase goes back to saisie.
template <typename Instantane>
class EtatEncaissementDe : public EtatEncaissement {
public:
    using EtatEncaissement::commencer;
    bool commencer(Instantane instantane)
    {
        if (!EtatEncaissement::commencer()) return false;
        instantane_ = std::move(instantane);
        return true;
    }
    const std::optional<Instantane>& instantane() const { return instantane_; }
    std::optional<Instantane>& instantane() { return instantane_; }

protected:
    void retourSaisie() override { instantane_.reset(); }

private:
    std::optional<Instantane> instantane_;
};
