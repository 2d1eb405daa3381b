// An area including its own, one below it, and one above it.
#include "services/clients/monte.h"
#include "services/base/detour.h"
#include "services/vente/folio.h"
