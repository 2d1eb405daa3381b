# The data layer over the test server: statements, transactions, lost connections and the
# reconnection, then the schema built from the baseline migration.
tarmelon_tests(test_bd_socle services/base/database_service_test.cpp BD)
# (The stopped-server cases start and stop a server of their own, and check what the server
# script's start does: its files folder, a database holding code, an interrupted restore.)
tarmelon_tests(test_bd_socle services/base/reconnexion_test.cpp BD)
tarmelon_tests(test_bd_socle sql/schema_test.cpp BD)
# A shop installed by a previous version, started with this version's script (a server of its
# own): the schema of a new installation, its backups of before and after restored.
tarmelon_tests(test_bd_socle services/base/mise_a_niveau_schema_test.cpp BD)
# The helpers every service shares: IN lists, bound values, the guard of a failed operation.
tarmelon_tests(test_services services/base/aides_donnees_test.cpp)
# Local backups: the dumps with stand-in tools (schedule, files, modes, failures), then a real
# dump of the test database.
tarmelon_tests(test_services services/donnees/sauvegarde_dump_test.cpp)
tarmelon_tests(test_bd_socle services/donnees/sauvegarde_dump_bd_test.cpp BD)
