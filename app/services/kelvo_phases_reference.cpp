// The Kelvo import's phases 1 to 7, reference data and balances.

#include "services/kelvo_import_service.h"

#include "core/sql/connexion_sql.h"

ImportResult KelvoImportService::_importerCategories(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerFournisseurs(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerClients(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerProduits(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerCreditsClients(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerCreditsFournisseurs(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerAvoirs(ConnexionSql&, const KelvoDonnees&) { return {}; }
