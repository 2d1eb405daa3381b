# The direct-order screen and the suppliers' loader offscreen over the test server.
tarmelon_tests(test_bd_ecrans_stock screens/fournisseur/commande_fournisseur_bd_test.cpp BD)
