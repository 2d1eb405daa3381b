#pragma once

#include "models/statistiques.h"
#include "screens/shared/glyphe.h"

// The glyph that draws a payment mode's icon, in every statistics view.
Glyphe glypheMode(StatModePaiement::Icone icone);
