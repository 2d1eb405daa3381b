# Data screen: the export and import tabs offscreen over the test server (exports in an
# installation root of the test's own, products imported and removed again).
tarmelon_tests(test_bd_ecrans screens/donnees/onglets_echange_test.cpp BD)
