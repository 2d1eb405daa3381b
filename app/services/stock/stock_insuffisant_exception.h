#pragma once

#include "core/utils/erreur.h"

// A guarded stock decrease found less stock than the sale takes. The message is meant for
// the user; the whole write it belongs to has been rolled back.
class StockInsuffisantException : public Erreur {
public:
    explicit StockInsuffisantException(const QString& message) : Erreur(message) {}
};
