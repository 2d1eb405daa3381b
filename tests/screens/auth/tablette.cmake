# The tablet pairing dialog against a fake tablet, and the login screen's tablet line, access
# request and pairing code entries, offscreen over the test server.
tarmelon_tests(test_bd_ecrans screens/auth/tablette_test.cpp BD)
