// A folder of services/ includes one above it.
#include "services/vente/vente.h"

int monte() { return vente(); }
