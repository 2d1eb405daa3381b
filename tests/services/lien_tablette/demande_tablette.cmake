# Pairing requests and the verification code of a public key.
tarmelon_tests(test_services services/lien_tablette/demande_tablette_test.cpp)
