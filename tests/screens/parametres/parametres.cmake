# Settings screen and its tabs, offscreen over the test server.
tarmelon_tests(test_bd_ecrans screens/parametres/parametres_screen_test.cpp screens/parametres/parametres_support.h BD)
tarmelon_tests(test_bd_ecrans screens/parametres/parametres_vente_stock_test.cpp screens/parametres/parametres_support.h BD)
# The sale and stock settings tabs alone, over a record and a save of the test's own.
tarmelon_tests(test_ecrans screens/parametres/onglets_vente_stock_test.cpp)
