# The delimited text reader (RFC 4180) that the imports share.
tarmelon_tests(test_core core/lecteur_csv_test.cpp)
