/*
 * Hands out one process-wide service object, built at the first call.
 */
#include "services/partage_tablette_service.h"

PartageTabletteService& PartageTabletteService::instance()
{
    static PartageTabletteService service;
    return service;
}
