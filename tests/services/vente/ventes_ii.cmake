# After-sale services: history and cancellation, deliveries, returns, clients, credit notes,
# expenses, client movements; and the transaction rules under concurrency.
tarmelon_tests(test_bd_apres_vente services/historique_vente_service_test.cpp
  services/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/livraison_service_test.cpp services/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/clients_service_test.cpp services/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/avoirs_service_test.cpp services/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/retour_produit_service_test.cpp services/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/depenses_service_test.cpp services/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/historique_mouvements_service_test.cpp
  services/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/coherence_transactions_test.cpp services/ventes_ii_support.h BD)
