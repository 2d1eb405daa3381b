# Data screen: the restore tab and the online-copy section of the backup tab, offscreen over
# the test server (the master station's row) and the fake Google on loopback.
tarmelon_tests(test_bd_ecrans screens/donnees/onglet_restauration_test.cpp screens/donnees/section_google_drive_test.cpp
               screens/donnees/restauration_support.h support/google_factice.h BD)
