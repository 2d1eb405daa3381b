# Help screens: about (with the update check against a loopback server), contact, manual.
tarmelon_tests(test_ecrans screens/aide/ecrans_aide_test.cpp)
