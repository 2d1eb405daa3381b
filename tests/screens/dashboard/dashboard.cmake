# Pieces of the main screen's bars that need no database.
tarmelon_tests(test_ecrans screens/dashboard/coquille_test.cpp)
