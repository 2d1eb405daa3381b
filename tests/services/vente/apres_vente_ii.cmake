# After-sale rights re-checked by the services, and the bank deposits.
tarmelon_tests(test_bd_apres_vente services/vente/droits_apres_vente_test.cpp services/vente/ventes_ii_support.h BD)
tarmelon_tests(test_bd_apres_vente services/caisse/versement_bancaire_service_test.cpp
  services/vente/ventes_support.h BD)
