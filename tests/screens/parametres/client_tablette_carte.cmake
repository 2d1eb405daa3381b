# The tablet card of a paired station, offscreen over a fake tablet (no server).
tarmelon_tests(test_ecrans screens/parametres/client_tablette_carte_test.cpp
  services/base/database_tablette_support.h support/tablette_factice.h)
