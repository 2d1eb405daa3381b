# Direct sale screen: the sale state and its rules, the item models, the screen offscreen.
tarmelon_test(test_etat_vente
  screens/vente/etat_vente_test.cpp
  screens/vente/modeles_vente_test.cpp
  screens/vente/paiement_vente_test.cpp
  services/etiquette_pesee_test.cpp)
tarmelon_test(test_vente_screen screens/vente/vente_screen_test.cpp)
target_compile_definitions(test_vente_screen PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
tarmelon_test(test_vente_encaissement screens/vente/vente_encaissement_test.cpp)
target_compile_definitions(test_vente_encaissement PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
tarmelon_test(test_vente_screen_bd screens/vente/vente_screen_bd_test.cpp services/ventes_support.h BD)
target_compile_definitions(test_vente_screen_bd PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
