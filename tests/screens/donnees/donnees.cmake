# Data screen: the backup tab offscreen over the backup service and stand-in tools (no server),
# then the tabs per rights over the test server (a logged-in user).
tarmelon_tests(test_ecrans screens/donnees/onglet_sauvegarde_test.cpp services/credentials_support.h)
tarmelon_tests(test_bd_ecrans screens/donnees/donnees_screen_test.cpp BD)
