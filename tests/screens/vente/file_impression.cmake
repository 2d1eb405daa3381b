# Print queue screen, offscreen against the test database.
tarmelon_tests(test_bd_ecrans_vente screens/vente/file_impression_screen_test.cpp
  services/peripheriques/file_impression_support.h services/peripheriques/impression_auto_support.h BD)
