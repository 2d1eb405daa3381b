# Direct sale screen: the sale state and its rules, the item models, the screen offscreen.
tarmelon_test(test_etat_vente
  screens/vente/etat_vente_test.cpp
  screens/vente/modeles_vente_test.cpp
  services/etiquette_pesee_test.cpp)
