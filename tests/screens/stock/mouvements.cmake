# The stock journal tab over the test server.
tarmelon_tests(test_bd_ecrans_stock screens/stock/mouvements_tab_test.cpp BD)
