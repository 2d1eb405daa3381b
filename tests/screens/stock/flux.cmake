# The product-flow tab: its choices without a window, then the tab offscreen over the test server.
tarmelon_tests(test_ecrans screens/stock/flux_produits_etat_test.cpp)
tarmelon_tests(test_bd_ecrans_stock screens/stock/flux_produits_tab_test.cpp BD)
