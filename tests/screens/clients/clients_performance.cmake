# Client ranking screen and its printed document, offscreen over the test server.
tarmelon_tests(test_bd_ecrans_vente screens/clients/performance_clients_screen_test.cpp
  screens/vente/historique_ecrans_support.h services/vente/ventes_ii_support.h BD)
