# The CSV reports, byte for byte against their reference files under donnees/export (empties
# the tables they read: clients, suppliers, products, sales and till closings).
tarmelon_tests(test_bd_stock services/donnees/export_service_test.cpp support/compte_acteur.h BD)
# Their value rules and the quoting of a line.
tarmelon_tests(test_services services/donnees/export_regles_test.cpp)
