#pragma once

#include "core/sql/connexion_sql.h"

// A write would spend more of a client's account credit than the account holds, read on its
// locked row (EcritureSolde::ajusterSolde). Its message names the credit left, for the
// cashier as it stands (a refusal: ErreurBd::messagePourUtilisateur); the whole write it
// belongs to has been rolled back, its operation token with it.
class CreditInsuffisantException : public ErreurBd {
public:
    explicit CreditInsuffisantException(double disponible)
        : ErreurBd(messageCredit(disponible), Nature::Refus), disponible_(disponible) {}

    // The credit the account held when the write was refused (0 when the client owes).
    double disponible() const { return disponible_; }

    // "Le crédit de ce client n'est plus que de 1 000 FCFA : rechoisissez le client."
    static QString messageCredit(double disponible);

private:
    double disponible_;
};
