// The Kelvo import's phases 8 to 11, expenses, withdrawals, supplier orders and stock corrections.

#include "services/kelvo_import_service.h"

#include "core/sql/connexion_sql.h"

ImportResult KelvoImportService::_importerDepenses(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerRetraitsDefectueux(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerCommandesFournisseur(ConnexionSql&, const KelvoDonnees&) { return {}; }
ImportResult KelvoImportService::_importerCorrectionsStock(ConnexionSql&, const KelvoDonnees&) { return {}; }
