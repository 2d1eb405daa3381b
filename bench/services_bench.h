/*
 * Builds the set of services in one object, for a bench that already has its DatabaseService.
 * Members are made from that database or from members declared above them, and the last one
 * gathers them for the code being measured.
 */
#pragma once

// The program's services over a bench's own data layer, wired as the program wires them;
// secrets in files of the bench server's root.

#include "core/secrets/coffre_windows.h"
#include "core/secrets/stockage_secrets.h"
#include "screens/shared/app_theme.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"
#include "services/donnees/export_service.h"
#include "services/donnees/google_drive_backup_service.h"
#include "services/peripheriques/impression_auto_service.h"
#include "services/donnees/import_service.h"
#include "services/donnees/nettoyage_service.h"
#include "services/base/parametres_service.h"
#include "services/reseau_tablette/partage_tablette_service.h"
#include "services/donnees/sauvegarde_service.h"
#include "services/base/services_application.h"

struct ServicesBench {
    explicit ServicesBench(DatabaseService& base) : db(base) { AppTheme::appliquer(false); }

    // Members are built in declaration order, so each must stay below those its initialiser names:
    // drive needs sauvegarde and parametres, and services comes last. The database is only
    // referenced and must outlive this object.
    DatabaseService& db;
    AuthService auth{db};
    StockageFichierSecrets stockage;
    CredentialsService coffre{stockage, CopieSecours::coffreWindows()};
    SauvegardeService sauvegarde{coffre};
    ParametresService parametres{db};
    GoogleDriveBackupService drive{sauvegarde, parametres};
    ImpressionAutoService impression{auth, db};
    NettoyageService nettoyage{db};
    ExportService exportation{db};
    ImportService importation{db};
    ServicesApplication services{auth, db, coffre, sauvegarde, parametres, drive, impression,
                                 PartageTabletteService::instance(), nettoyage, exportation, importation};
};
