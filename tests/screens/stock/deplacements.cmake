# Stock moves: the carts' rules, the transfer and withdrawal dialogs offscreen over a fake
# operation, then the stock screen's moves over the test server.
tarmelon_tests(test_ecrans screens/stock/dialogues_panier_test.cpp)
tarmelon_tests(test_bd_ecrans_stock screens/stock/deplacements_bd_test.cpp BD)
