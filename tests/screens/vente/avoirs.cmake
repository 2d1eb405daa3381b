# Credit notes screen: its rules without a window, then the screen offscreen over the test
# server (views, dialogs, pay-out and drawer, declassing, ticket relay and printer).
tarmelon_tests(test_ecrans_vente screens/vente/avoir_regles_test.cpp)
tarmelon_tests(test_bd_ecrans_vente screens/vente/avoirs_screen_test.cpp
  screens/vente/historique_ecrans_support.h services/vente/ventes_ii_support.h BD)
