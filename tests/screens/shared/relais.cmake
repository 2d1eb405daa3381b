# Passing a document on to the shared print queue from a screen.
tarmelon_tests(test_bd_ecrans screens/shared/impression_relais_test.cpp services/peripheriques/file_impression_support.h BD)
