# Stock: catalogue, journal, withdrawals, transfer, product flows, inventories.
tarmelon_tests(test_services services/stock/stock_quantite_test.cpp)
tarmelon_tests(test_bd_stock services/stock/stock_catalogue_test.cpp services/stock/stock_support.h BD)
tarmelon_tests(test_bd_stock services/stock/stock_mouvements_test.cpp services/stock/stock_support.h BD)
tarmelon_tests(test_bd_stock services/stock/inventaire_service_test.cpp services/stock/stock_support.h BD)
tarmelon_tests(test_bd_stock services/stock/stock_concurrence_test.cpp services/stock/stock_support.h BD)
# Reads and writes with the server gone: a failure, never an empty answer.
tarmelon_tests(test_bd_stock services/base/lecture_echec_test.cpp services/stock/stock_support.h BD)
# Stock moves under a COMMIT without answer (holds every commit of the server: alone).
tarmelon_tests(test_bd_exclusif services/stock/jetons_stock_test.cpp services/base/jetons_support.h services/vente/ventes_support.h EXCLUSIF)
