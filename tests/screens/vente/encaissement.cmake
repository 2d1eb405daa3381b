# Cash collection screen: the payment row's rules without a window, then the screen offscreen
# over the test server with a fake drawer, printer and relay.
tarmelon_test(test_encaissement_regles screens/vente/encaissement_regles_test.cpp)
tarmelon_test(test_caisse_encaissement_screen screens/vente/caisse_encaissement_screen_test.cpp
  services/ventes_ii_support.h services/ventes_support.h BD)
target_compile_definitions(test_caisse_encaissement_screen PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
