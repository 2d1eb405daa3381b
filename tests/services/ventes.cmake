# Sales: direct sale, sale-station folios, cash collection of folios, till lock.
tarmelon_test(test_repartition_nette services/repartition_nette_test.cpp)
tarmelon_test(test_vente_service services/vente_service_test.cpp services/ventes_support.h BD)
tarmelon_test(test_vente_poste_service services/vente_poste_service_test.cpp services/ventes_support.h BD)
tarmelon_test(test_caisse_encaissement_service services/caisse_encaissement_service_test.cpp
  services/ventes_support.h BD)
tarmelon_test(test_ventes_concurrence services/ventes_concurrence_test.cpp services/ventes_support.h BD)
tarmelon_test(test_jetons_operation services/jetons_operation_test.cpp services/ventes_support.h BD)
