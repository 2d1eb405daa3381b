# Sales: direct sale, sale-station folios, cash collection of folios, till lock.
tarmelon_tests(test_services services/vente/repartition_nette_test.cpp)
tarmelon_tests(test_bd_ventes services/vente/vente_service_test.cpp services/vente/ventes_support.h
  documents/tickets_support.h support/pdf_outils.h BD)
tarmelon_tests(test_bd_ventes services/vente/vente_poste_service_test.cpp services/vente/ventes_support.h BD)
tarmelon_tests(test_bd_ventes services/vente/caisse_encaissement_service_test.cpp
  services/vente/ventes_support.h BD)
tarmelon_tests(test_bd_ventes services/vente/ventes_concurrence_test.cpp services/vente/ventes_support.h BD)
# The account credit a sale, a collection or a refund spends, read locked at the write.
tarmelon_tests(test_bd_ventes services/vente/credit_compte_test.cpp services/vente/ventes_ii_support.h
  services/vente/ventes_support.h BD)
# Operation tokens under a COMMIT without answer (holds every commit of the server: alone).
tarmelon_tests(test_bd_exclusif services/base/jetons_operation_test.cpp services/vente/ventes_support.h EXCLUSIF)
# Deliveries, expenses, bank deposits and status changes under a COMMIT without answer.
tarmelon_tests(test_bd_exclusif services/vente/jetons_livraisons_depenses_test.cpp services/vente/ventes_support.h
  services/base/jetons_support.h EXCLUSIF)
# Client payments, returns and credit notes under a COMMIT without answer.
tarmelon_tests(test_bd_exclusif services/vente/jetons_apres_vente_test.cpp services/base/jetons_support.h
  services/vente/ventes_support.h EXCLUSIF)
# A lost connection wherever it is seen first, and the retry after it (holds every commit).
tarmelon_tests(test_bd_exclusif services/base/perte_connexion_test.cpp services/base/jetons_support.h
  services/vente/ventes_support.h EXCLUSIF)
