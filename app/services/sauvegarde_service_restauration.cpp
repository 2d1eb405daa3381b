// The restore half of SauvegardeService: a dump file loaded into the shop database, then the
// catch-up migrations.
#include "services/sauvegarde_service.h"

#include "services/auth_service.h"

bool SauvegardeService::restaurer(const SessionAuth&, const QString&) { return false; }

bool SauvegardeService::_rattraperMigrations(const QString&) { return false; }
