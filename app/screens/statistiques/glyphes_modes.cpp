/*
 * Turns a payment mode's icon into its glyph; `argent` leaves the switch for the final return,
 * which also serves a value outside the enumeration.
 */
#include "screens/statistiques/glyphes_modes.h"

Glyphe glypheMode(StatModePaiement::Icone icone)
{
    switch (icone) {
    case StatModePaiement::Icone::billets: return Glyphe::billets;
    case StatModePaiement::Icone::telephone: return Glyphe::telephone;
    case StatModePaiement::Icone::carteBancaire: return Glyphe::carteBancaire;
    case StatModePaiement::Icone::banque: return Glyphe::banque;
    case StatModePaiement::Icone::attente: return Glyphe::horloge;
    case StatModePaiement::Icone::argent: break;
    }
    return Glyphe::argent;
}
