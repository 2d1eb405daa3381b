# Sales: direct sale, sale-station folios, cash collection of folios, till lock.
tarmelon_tests(test_services services/repartition_nette_test.cpp)
tarmelon_tests(test_bd_ventes services/vente_service_test.cpp services/ventes_support.h BD)
tarmelon_tests(test_bd_ventes services/vente_poste_service_test.cpp services/ventes_support.h BD)
tarmelon_tests(test_bd_ventes services/caisse_encaissement_service_test.cpp
  services/ventes_support.h BD)
tarmelon_tests(test_bd_ventes services/ventes_concurrence_test.cpp services/ventes_support.h BD)
# The account credit a sale, a collection or a refund spends, read locked at the write.
tarmelon_tests(test_bd_ventes services/credit_compte_test.cpp services/ventes_ii_support.h
  services/ventes_support.h BD)
# Operation tokens under a COMMIT without answer (holds every commit of the server: alone).
tarmelon_tests(test_bd_exclusif services/jetons_operation_test.cpp services/ventes_support.h EXCLUSIF)
# Deliveries, expenses, bank deposits and status changes under a COMMIT without answer.
tarmelon_tests(test_bd_exclusif services/jetons_livraisons_depenses_test.cpp services/ventes_support.h
  services/jetons_support.h EXCLUSIF)
# Client payments, returns and credit notes under a COMMIT without answer.
tarmelon_tests(test_bd_exclusif services/jetons_apres_vente_test.cpp services/jetons_support.h
  services/ventes_support.h EXCLUSIF)
# A lost connection wherever it is seen first, and the retry after it (holds every commit).
tarmelon_tests(test_bd_exclusif services/perte_connexion_test.cpp services/jetons_support.h
  services/ventes_support.h EXCLUSIF)
