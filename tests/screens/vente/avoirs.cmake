# Credit notes screen: its rules without a window, then the screen offscreen over the test
# server (views, dialogs, pay-out and drawer, declassing, ticket relay and printer).
tarmelon_test(test_avoir_regles screens/vente/avoir_regles_test.cpp)
tarmelon_test(test_avoirs_screen screens/vente/avoirs_screen_test.cpp
  screens/vente/historique_ecrans_support.h services/ventes_ii_support.h BD)
target_compile_definitions(test_avoirs_screen PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
