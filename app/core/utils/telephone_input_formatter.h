#pragma once

#include "core/data/pays_afrique.h"
#include "core/utils/etat_saisie.h"

#include <optional>

// Phone fields: digits only (a leading "+" goes too), cut to the national length of the
// shop's country when one is known, shown in pairs (70 12 34 56), caret at the end.
class TelephoneInputFormatter : public FormateurSaisie {
public:
    explicit TelephoneInputFormatter(std::optional<PaysInfo> pays = std::nullopt);

    EtatSaisie formater(const EtatSaisie& ancien, const EtatSaisie& nouveau) const override;

    const std::optional<PaysInfo>& pays() const { return pays_; }

private:
    std::optional<PaysInfo> pays_;
};

// A stored phone number as the client screens show it: its digits in pairs from the left,
// an odd last digit alone ("+226 70 12 34 56" gives "22 67 01 23 45 6"); no digit gives
// an empty text.
QString formatTelephoneAffichage(const QString& texte);
