# Direct sale screen with the real devices over pseudo-terminals.
tarmelon_tests(test_ecrans_vente screens/vente/vente_peripheriques_test.cpp services/peripheriques/port_serie_factice.h)
