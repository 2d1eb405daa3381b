# The tablet link: its cryptography and its encoding.
tarmelon_tests(test_core core/tablette/chiffrement_tablette_test.cpp core/tablette/protocole_test.cpp)
