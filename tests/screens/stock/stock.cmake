# Stock screen: its rules without a window, then the screen offscreen over the test server.
tarmelon_tests(test_ecrans screens/stock/etat_stock_actuel_test.cpp)
tarmelon_tests(test_bd_ecrans_stock screens/stock/stock_screen_test.cpp BD)
