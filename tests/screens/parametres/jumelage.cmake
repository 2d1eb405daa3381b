# The pairing tab (access requests, this server's address, pairing codes) and the
# pairing-code dialog of the login screen, offscreen over the test server.
tarmelon_tests(test_bd_ecrans screens/parametres/jumelage_test.cpp services/base/credentials_support.h support/compte_jumelage_test.h BD)
