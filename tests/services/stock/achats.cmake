# Suppliers and purchasing: supplier accounts, orders, receptions and their corrections.
tarmelon_tests(test_bd_stock services/fournisseurs/fournisseur_service_test.cpp services/stock/commandes_support.h
  services/stock/stock_support.h BD)
tarmelon_tests(test_bd_stock services/stock/commandes_test.cpp services/stock/commandes_support.h
  services/stock/stock_support.h BD)
tarmelon_tests(test_bd_stock services/stock/commandes_concurrence_test.cpp services/stock/commandes_support.h
  services/stock/stock_support.h BD)
# Statistics: key figures, sales per day, best-selling products, payment modes.
tarmelon_tests(test_bd_stock services/statistiques/statistiques_service_test.cpp BD)
tarmelon_tests(test_modeles models/statistiques_test.cpp)
