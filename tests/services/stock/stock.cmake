# Stock: catalogue, journal, withdrawals, transfer, product flows, inventories.
tarmelon_tests(test_services services/stock_quantite_test.cpp)
tarmelon_tests(test_bd_stock services/stock_catalogue_test.cpp services/stock_support.h BD)
tarmelon_tests(test_bd_stock services/stock_mouvements_test.cpp services/stock_support.h BD)
tarmelon_tests(test_bd_stock services/inventaire_service_test.cpp services/stock_support.h BD)
tarmelon_tests(test_bd_stock services/stock_concurrence_test.cpp services/stock_support.h BD)
# Reads and writes with the server gone: a failure, never an empty answer.
tarmelon_tests(test_bd_stock services/lecture_echec_test.cpp services/stock_support.h BD)
# Stock moves under a COMMIT without answer (holds every commit of the server: alone).
tarmelon_tests(test_bd_exclusif services/jetons_stock_test.cpp services/jetons_support.h services/ventes_support.h EXCLUSIF)
