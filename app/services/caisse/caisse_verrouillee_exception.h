#pragma once

#include "core/utils/erreur.h"

// A cash write refused because its till is being closed. The message names who closes it
// ("Cette caisse est en cours de clôture par …, veuillez patienter.") and is shown as is.
class CaisseVerrouilleeException : public Erreur {
public:
    explicit CaisseVerrouilleeException(const QString& message) : Erreur(message) {}
};
