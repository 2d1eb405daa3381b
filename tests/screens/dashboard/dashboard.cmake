# Pieces of the main screen's bars that need no database.
tarmelon_test(test_coquille screens/dashboard/coquille_test.cpp)
