# The data screen's clean-up tab, offscreen over the test server (empties the history tables
# it fills), with stand-in dump tools for its safety backups.
tarmelon_tests(test_bd_ecrans screens/donnees/nettoyage_tab_test.cpp BD)
