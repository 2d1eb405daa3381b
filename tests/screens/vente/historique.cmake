# After-sale screens: their rules and list documents without a window, then the sales history
# and undelivered products screens offscreen over the test server.
tarmelon_tests(test_ecrans_vente screens/vente/historique_regles_test.cpp)
tarmelon_tests(test_bd_ecrans_vente screens/vente/historique_vente_screen_test.cpp screens/boutons_dialogue.h
  screens/vente/historique_ecrans_support.h services/vente/ventes_ii_support.h BD)
tarmelon_tests(test_bd_ecrans_vente screens/vente/produits_non_livres_screen_test.cpp
  screens/vente/historique_ecrans_support.h services/vente/ventes_ii_support.h BD)
