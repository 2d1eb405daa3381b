# Cash collection screen: the payment row's rules without a window, then the screen offscreen
# over the test server with a fake drawer, printer and relay.
tarmelon_tests(test_ecrans_vente screens/vente/encaissement_regles_test.cpp)
tarmelon_tests(test_bd_ecrans_vente screens/vente/caisse_encaissement_screen_test.cpp
  services/ventes_ii_support.h services/ventes_support.h BD)
