# Expenses and product returns: their rules and the expenses list document without a window,
# then both screens offscreen over the test server.
tarmelon_test(test_apres_vente_regles screens/vente/apres_vente_regles_test.cpp)
target_compile_definitions(test_apres_vente_regles PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
tarmelon_test(test_depenses_caisse_screen screens/vente/depenses_caisse_screen_test.cpp
  screens/vente/historique_ecrans_support.h services/ventes_ii_support.h BD)
tarmelon_test(test_retour_produit_screen screens/vente/retour_produit_screen_test.cpp
  screens/vente/historique_ecrans_support.h services/ventes_ii_support.h BD)
foreach(t test_depenses_caisse_screen test_retour_produit_screen)
  target_compile_definitions(${t} PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures"
    TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
endforeach()
