# The data layer over the test server: statements, transactions, lost connections and the
# reconnection, then the schema built from the baseline migration.
tarmelon_tests(test_bd_socle services/database_service_test.cpp BD)
# The reconnection stops and restarts the server: alone.
tarmelon_tests(test_bd_exclusif services/reconnexion_test.cpp EXCLUSIF)
tarmelon_tests(test_bd_socle sql/schema_test.cpp BD)
