// Includes its own layer and the one below: compiles and passes.
#include "core/base.h"
#include "services/vente/vente.h"

int propre() { return base() + vente(); }
