# Sale-station screen offscreen over the test server.
tarmelon_tests(test_bd_ecrans_vente screens/vente/poste_vente_screen_test.cpp screens/vente/poste_vente_fenetre_test.cpp
  screens/vente/poste_vente_support.h services/vente/ventes_support.h BD)
