# Suppliers and purchasing: supplier accounts, orders, receptions and their corrections.
tarmelon_tests(test_bd_stock services/fournisseur_service_test.cpp services/commandes_support.h
  services/stock_support.h BD)
tarmelon_tests(test_bd_stock services/commandes_test.cpp services/commandes_support.h
  services/stock_support.h BD)
tarmelon_tests(test_bd_stock services/commandes_concurrence_test.cpp services/commandes_support.h
  services/stock_support.h BD)
# Statistics: key figures, sales per day, best-selling products, payment modes.
tarmelon_tests(test_bd_stock services/statistiques_service_test.cpp BD)
tarmelon_tests(test_modeles models/statistiques_test.cpp)
