# Settings screen and its tabs, offscreen over the test server.
tarmelon_tests(test_bd_ecrans screens/parametres/parametres_screen_test.cpp screens/parametres/parametres_support.h BD)
tarmelon_tests(test_bd_ecrans screens/parametres/caisses_postes_tab_test.cpp screens/parametres/parametres_support.h BD)
tarmelon_tests(test_bd_ecrans screens/parametres/utilisateurs_tab_test.cpp BD)
tarmelon_tests(test_bd_ecrans screens/parametres/boutique_tab_test.cpp BD)
# The printer and devices tab alone, its layers composed with fakes (no server).
tarmelon_tests(test_ecrans screens/parametres/impression_ticket_tab_test.cpp services/peripheriques/port_serie_factice.h)
tarmelon_tests(test_bd_ecrans screens/parametres/parametres_vente_stock_test.cpp screens/parametres/parametres_support.h BD)
# The sale and stock settings tabs alone, over a record and a save of the test's own.
tarmelon_tests(test_ecrans screens/parametres/onglets_vente_stock_test.cpp)
