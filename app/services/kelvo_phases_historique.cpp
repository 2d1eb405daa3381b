// The Kelvo import's phases 12 to 15, sales history, repayments and till closings.

#include "services/kelvo_import_service.h"

#include "core/sql/connexion_sql.h"

ImportResult KelvoImportService::_importerHistoriqueVentes(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerRemboursementsClients(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerRemboursementsFournisseurs(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerArretsCaisse(ConnexionSql&, const KelvoDonnees&) { return {}; }
