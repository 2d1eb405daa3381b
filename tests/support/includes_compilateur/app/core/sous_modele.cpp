// core/ stands under models/.
#include "models/modele.h"

int sous_modele() { return modele(); }
