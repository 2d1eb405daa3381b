# The payment rules of the direct sale and the cash collection through both screens' settings,
# and the collection's checks, without a window; then the collection screen offscreen over the
# test server with a fake drawer, printer and relay.
tarmelon_tests(test_ecrans_vente screens/vente/regles_paiement_test.cpp)
tarmelon_tests(test_bd_ecrans_vente screens/vente/caisse_encaissement_screen_test.cpp
  services/vente/ventes_ii_support.h services/vente/ventes_support.h BD)
