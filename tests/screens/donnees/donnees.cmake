# Data screen: the backup tab offscreen over the backup service and stand-in tools (no server),
# then the tabs per rights over the test server (a logged-in user), and the clean-up tab over
# the test server (it empties the history tables it fills), with stand-in dump tools for its
# safety backups.
tarmelon_tests(test_ecrans screens/donnees/onglet_sauvegarde_test.cpp services/base/credentials_support.h)
tarmelon_tests(test_bd_ecrans screens/donnees/donnees_screen_test.cpp screens/donnees/nettoyage_tab_test.cpp BD)
