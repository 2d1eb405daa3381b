/*
 * Gives each payment mode its display label and icon. Both getters look the mode up in the same
 * table, so a mode added there gets its label and icon together.
 */
#include "models/statistiques.h"

namespace {

struct Apparence {
    const char* label;
    StatModePaiement::Icone icone;
};

// The look of the known modes; exact, case-sensitive names.
const Apparence* apparenceDe(const QString& mode)
{
    using Icone = StatModePaiement::Icone;
    // Static, because the function returns pointers to these entries, which must outlive the call.
    static const Apparence especes{"Espèces", Icone::billets};
    static const Apparence mobile{"Mobile Money", Icone::telephone};
    static const Apparence carte{"Carte bancaire", Icone::carteBancaire};
    static const Apparence virement{"Virement", Icone::banque};
    static const Apparence credit{"Crédit", Icone::attente};
    if (mode == QLatin1String("especes") || mode == QLatin1String("cash")) return &especes;
    if (mode == QLatin1String("mobile")) return &mobile;
    if (mode == QLatin1String("carte")) return &carte;
    if (mode == QLatin1String("virement")) return &virement;
    if (mode == QLatin1String("credit")) return &credit;
    // No entry for an unknown mode, or for a known one in other letter case: the callers supply
    // the fallback.
    return nullptr;
}

} // namespace

QString StatModePaiement::label() const
{
    const Apparence* a = apparenceDe(mode_);
    // The labels hold accents, hence the UTF-8 decoding; an unknown mode shows its own text.
    return a ? QString::fromUtf8(a->label) : mode_;
}

StatModePaiement::Icone StatModePaiement::icone() const
{
    const Apparence* a = apparenceDe(mode_);
    return a ? a->icone : Icone::argent;
}
