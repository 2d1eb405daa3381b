# Direct sale screen: the sale state and its rules, the item models, the screen offscreen.
tarmelon_tests(test_ecrans_vente screens/vente/etat_vente_test.cpp
  screens/vente/modeles_vente_test.cpp
  screens/vente/paiement_vente_test.cpp
  services/etiquette_pesee_test.cpp)
tarmelon_tests(test_ecrans_vente screens/vente/vente_screen_test.cpp)
tarmelon_tests(test_ecrans_vente screens/vente/vente_encaissement_test.cpp)
tarmelon_tests(test_bd_ecrans_vente screens/vente/vente_screen_bd_test.cpp services/ventes_support.h BD)
# The checkout state shared by the three sale screens, without a window.
tarmelon_tests(test_ecrans_vente screens/vente/etat_encaissement_test.cpp)
