#pragma once

#include "core/sql/connexion_sql.h"

#include <QString>

// The tablet refuses this station (an answer of status 403): it does not know the device,
// or it has refused it. The message is the tablet's own text, or "Refusé".
class AppareilRefuseException : public ErreurBd {
public:
    explicit AppareilRefuseException(const QString& refus)
        : ErreurBd(refus, Nature::Refus), refus_(refus) {}

    const QString& refus() const { return refus_; }

private:
    QString refus_;
};
