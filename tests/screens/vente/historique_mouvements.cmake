# Client movements history: its rules and statement without a window, then the screen
# offscreen over the test server.
tarmelon_tests(test_ecrans_vente screens/vente/historique_mouvements_regles_test.cpp)
tarmelon_tests(test_bd_ecrans_vente screens/vente/historique_mouvements_screen_test.cpp
  screens/vente/historique_ecrans_support.h services/vente/ventes_ii_support.h BD)
