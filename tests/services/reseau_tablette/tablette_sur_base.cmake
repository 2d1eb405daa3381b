# The tablet's side of the link over the test database: values as the server's text, matched
# rows, transactions, refused devices, a pairing that opens /api.
tarmelon_tests(test_bd_socle services/reseau_tablette/tablette_sur_base_test.cpp support/tablette_sur_base.h support/tablette_factice.h BD)
