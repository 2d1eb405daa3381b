# The product-flow tab: its choices without a window, then the tab offscreen over the test server.
if(NOT TARMELON_CAPTURES)
  set(TARMELON_CAPTURES ${CMAKE_BINARY_DIR}/captures)
endif()
tarmelon_test(test_flux_produits_etat screens/stock/flux_produits_etat_test.cpp)
tarmelon_test(test_flux_produits_tab screens/stock/flux_produits_tab_test.cpp BD)
target_compile_definitions(test_flux_produits_tab PRIVATE TARMELON_CAPTURES="${TARMELON_CAPTURES}")
