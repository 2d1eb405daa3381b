# Clean-up of a replayed import's duplicates and emptying of tables (empties whole tables:
# the history tables are cleared before and after each test).
tarmelon_tests(test_bd_stock services/donnees/nettoyage_service_test.cpp BD)
