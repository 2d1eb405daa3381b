# Data screen: the Kelvo import tab offscreen over the test server and a Kelvo file held in
# memory (products imported, rolled back or kept, and removed again).
tarmelon_tests(test_bd_ecrans screens/donnees/kelvo_import_tab_test.cpp services/donnees/kelvo_lecteur_memoire.h BD)
