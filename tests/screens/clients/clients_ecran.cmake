# The clients screen: its filters and totals without a window, then the screen, its form and
# its printed lists offscreen over the test server.
tarmelon_tests(test_ecrans screens/clients/clients_regles_test.cpp)
tarmelon_tests(test_bd_ecrans_vente screens/clients/clients_screen_test.cpp screens/vente/historique_ecrans_support.h support/pdf_outils.h BD)
