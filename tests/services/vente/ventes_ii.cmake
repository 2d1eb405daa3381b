# After-sale services: history and cancellation, deliveries, returns, clients, credit notes,
# expenses, client movements; and the transaction rules under concurrency.
tarmelon_tests(test_bd_apres_vente services/vente/historique_vente_service_test.cpp
  services/vente/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/vente/livraison_service_test.cpp services/vente/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/clients/clients_service_test.cpp services/vente/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/vente/avoirs_service_test.cpp services/vente/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/vente/retour_produit_service_test.cpp services/vente/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/caisse/depenses_service_test.cpp services/vente/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/vente/historique_mouvements_service_test.cpp
  services/vente/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/base/coherence_transactions_test.cpp services/vente/ventes_ii_support.h BD)
