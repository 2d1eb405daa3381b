#include "services/sauvegarde_service.h"

SauvegardeService::SauvegardeService(CredentialsService& coffre) : coffre_(coffre) {}

GoogleDriveBackupService::GoogleDriveBackupService(SauvegardeService& sauvegarde) : sauvegarde_(sauvegarde) {}
