# The order history: its rules without a window, the screen offscreen over the test server.
tarmelon_tests(test_ecrans screens/fournisseur/historique_regles_test.cpp)
tarmelon_tests(test_bd_ecrans_stock screens/fournisseur/historique_commandes_bd_test.cpp BD)
