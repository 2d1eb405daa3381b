#include "services/reseau_tablette/partage_tablette_service.h"

PartageTabletteService& PartageTabletteService::instance()
{
    static PartageTabletteService service;
    return service;
}
