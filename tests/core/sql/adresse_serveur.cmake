# The address of this server that a new station should use.
tarmelon_tests(test_core core/sql/adresse_serveur_test.cpp)
