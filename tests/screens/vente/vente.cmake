# Direct sale screen: the sale state and its rules, the item models, the screen offscreen.
tarmelon_tests(test_ecrans_vente screens/vente/etat_vente_test.cpp
  screens/vente/modeles_vente_test.cpp
  screens/vente/paiement_vente_test.cpp
  services/peripheriques/etiquette_pesee_test.cpp)
tarmelon_tests(test_ecrans_vente screens/vente/vente_screen_test.cpp)
tarmelon_tests(test_ecrans_vente screens/vente/vente_encaissement_test.cpp)
tarmelon_tests(test_bd_ecrans_vente screens/vente/vente_screen_bd_test.cpp services/vente/ventes_support.h BD)
# The checkout state shared by the three sale screens, without a window.
tarmelon_tests(test_ecrans_vente screens/vente/etat_encaissement_test.cpp)
# The sale screen in a top-level window driven through the window; under Xvfb and openbox
# (skipped when they are not installed) the real pointer and keyboard pick the account client.
tarmelon_tests(test_ecrans_vente screens/vente/vente_fenetre_test.cpp)
add_test(NAME vente_sous_gestionnaire_fenetres
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../../support/sous_gestionnaire_fenetres.sh
          $<TARGET_FILE:test_ecrans_vente> --gtest_filter=FenetreVente.*)
set_tests_properties(vente_sous_gestionnaire_fenetres PROPERTIES LABELS unitaire TIMEOUT 240 SKIP_RETURN_CODE 77)
