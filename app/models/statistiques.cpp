#include "models/statistiques.h"

namespace {

struct Apparence {
    const char* label;
    QRgb couleur;
    StatModePaiement::Icone icone;
};

// The look of the known modes; exact, case-sensitive names.
const Apparence* apparenceDe(const QString& mode)
{
    using Icone = StatModePaiement::Icone;
    static const Apparence especes{"Espèces", 0x27AE60, Icone::billets};
    static const Apparence mobile{"Mobile Money", 0x16A085, Icone::telephone};
    static const Apparence carte{"Carte bancaire", 0x1A3A5C, Icone::carteBancaire};
    static const Apparence virement{"Virement", 0x9B59B6, Icone::banque};
    static const Apparence credit{"Crédit", 0xE74C3C, Icone::attente};
    if (mode == QLatin1String("especes") || mode == QLatin1String("cash")) return &especes;
    if (mode == QLatin1String("mobile")) return &mobile;
    if (mode == QLatin1String("carte")) return &carte;
    if (mode == QLatin1String("virement")) return &virement;
    if (mode == QLatin1String("credit")) return &credit;
    return nullptr;
}

} // namespace

QString StatModePaiement::label() const
{
    const Apparence* a = apparenceDe(mode_);
    return a ? QString::fromUtf8(a->label) : mode_;
}

QColor StatModePaiement::couleur() const
{
    const Apparence* a = apparenceDe(mode_);
    return QColor::fromRgb(a ? a->couleur : 0x2E86AB);
}

StatModePaiement::Icone StatModePaiement::icone() const
{
    const Apparence* a = apparenceDe(mode_);
    return a ? a->icone : Icone::argent;
}
