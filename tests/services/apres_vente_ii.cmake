# After-sale rights re-checked by the services, and the bank deposits.
tarmelon_test(test_droits_apres_vente services/droits_apres_vente_test.cpp services/ventes_ii_support.h BD)
tarmelon_test(test_versement_bancaire_service services/versement_bancaire_service_test.cpp
  services/ventes_support.h BD)
