# The tablet client: data exchanges, transactions and pairing against a fake tablet on loopback.
tarmelon_tests(test_services services/lien_tablette/client_tablette_test.cpp support/tablette_factice.h)
