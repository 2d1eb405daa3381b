# Expenses and product returns: their rules and the expenses list document without a window,
# then both screens offscreen over the test server.
tarmelon_tests(test_ecrans_vente screens/vente/apres_vente_regles_test.cpp)
tarmelon_tests(test_bd_ecrans_vente screens/vente/depenses_caisse_screen_test.cpp
  screens/vente/historique_ecrans_support.h services/vente/ventes_ii_support.h BD)
tarmelon_tests(test_bd_ecrans_vente screens/vente/retour_produit_screen_test.cpp
  screens/vente/historique_ecrans_support.h services/vente/ventes_ii_support.h BD)
