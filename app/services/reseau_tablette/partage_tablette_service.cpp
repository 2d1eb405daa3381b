#include "services/reseau_tablette/partage_tablette_service.h"

PartageTabletteService& PartageTabletteService::instance()
{
    static PartageTabletteService* service = new PartageTabletteService(); // lives until the process ends
    return *service;
}

void PartageTabletteService::init()
{
    // Sharing needs the local base, which this version never opens: nothing starts.
    Q_EMIT change();
}
