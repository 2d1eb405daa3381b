# After-sale services: history and cancellation, deliveries, returns, clients, credit notes,
# expenses, client movements; and the transaction rules under concurrency.
tarmelon_test(test_historique_vente_service services/historique_vente_service_test.cpp
  services/ventes_ii_support.h BD)
tarmelon_test(test_livraison_service services/livraison_service_test.cpp services/ventes_ii_support.h BD)
tarmelon_test(test_clients_service services/clients_service_test.cpp services/ventes_ii_support.h BD)
tarmelon_test(test_avoirs_service services/avoirs_service_test.cpp services/ventes_ii_support.h BD)
tarmelon_test(test_retour_produit_service services/retour_produit_service_test.cpp services/ventes_ii_support.h BD)
tarmelon_test(test_depenses_service services/depenses_service_test.cpp services/ventes_ii_support.h BD)
tarmelon_test(test_historique_mouvements_service services/historique_mouvements_service_test.cpp
  services/ventes_ii_support.h BD)
tarmelon_test(test_coherence_transactions services/coherence_transactions_test.cpp services/ventes_ii_support.h BD)
