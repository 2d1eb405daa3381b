// Includes of its own area and of areas below it, and of the layers below: accepted.
#include "services/vente/propre.h"
#include "core/utils/montant.h"
#include "services/clients/monte.h"
#include "services/lien_tablette/client.h"
