/*
 * Switches a started flag on and off and logs each change; the two services passed in are only
 * kept as references.
 */
#include "services/impression_auto_service.h"

#include <QDebug>

ImpressionAutoService::ImpressionAutoService(AuthService& auth, DatabaseService& db) : auth_(auth), db_(db) {}

void ImpressionAutoService::init()
{
    demarre_ = true;
    qInfo().noquote() << "[IMPRESSION] Impression automatique démarrée";
}

void ImpressionAutoService::arreter()
{
    demarre_ = false;
    qInfo().noquote() << "[IMPRESSION] Impression automatique arrêtée";
}
