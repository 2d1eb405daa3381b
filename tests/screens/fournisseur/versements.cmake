# The supplier transactions list: its rules without a window, the screen offscreen over the
# test server.
tarmelon_tests(test_ecrans screens/fournisseur/versements_regles_test.cpp)
tarmelon_tests(test_bd_ecrans_stock screens/fournisseur/versements_fournisseur_bd_test.cpp BD)
