# Stock: catalogue, journal, withdrawals, transfer, product flows, inventories.
tarmelon_test(test_stock_quantite services/stock_quantite_test.cpp)
tarmelon_test(test_stock_catalogue services/stock_catalogue_test.cpp services/stock_support.h BD)
tarmelon_test(test_stock_mouvements services/stock_mouvements_test.cpp services/stock_support.h BD)
tarmelon_test(test_inventaire_service services/inventaire_service_test.cpp services/stock_support.h BD)
tarmelon_test(test_stock_concurrence services/stock_concurrence_test.cpp services/stock_support.h BD)
