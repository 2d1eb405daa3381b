# After-sale screens: their rules and list documents without a window, then the sales history
# and undelivered products screens offscreen over the test server.
tarmelon_test(test_historique_regles screens/vente/historique_regles_test.cpp)
target_compile_definitions(test_historique_regles PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
tarmelon_test(test_historique_vente_screen screens/vente/historique_vente_screen_test.cpp
  screens/vente/historique_ecrans_support.h services/ventes_ii_support.h BD)
tarmelon_test(test_produits_non_livres_screen screens/vente/produits_non_livres_screen_test.cpp
  screens/vente/historique_ecrans_support.h services/ventes_ii_support.h BD)
foreach(t test_historique_vente_screen test_produits_non_livres_screen)
  target_compile_definitions(${t} PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
endforeach()
