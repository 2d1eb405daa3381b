# The access request dialog: its steps, the server search on loopback, acceptance end to end.
tarmelon_tests(test_bd_ecrans screens/auth/demande_acces_test.cpp services/base/credentials_support.h support/compte_jumelage_test.h BD)
