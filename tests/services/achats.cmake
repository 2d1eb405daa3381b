# Suppliers and purchasing: supplier accounts, orders, receptions and their corrections.
tarmelon_test(test_fournisseur_service services/fournisseur_service_test.cpp services/commandes_support.h
  services/stock_support.h BD)
tarmelon_test(test_commandes_fournisseur services/commandes_test.cpp services/commandes_support.h
  services/stock_support.h BD)
tarmelon_test(test_commandes_concurrence services/commandes_concurrence_test.cpp services/commandes_support.h
  services/stock_support.h BD)
# Statistics: key figures, sales per day, best-selling products, payment modes.
tarmelon_test(test_statistiques_service services/statistiques_service_test.cpp BD)
tarmelon_test(test_statistiques_records models/statistiques_test.cpp)
