# The account sheet and the repayment dialog: their figures without a window, then both
# offscreen over the test server (lists, repayments and refunds, drawer, lost answers).
tarmelon_tests(test_ecrans screens/clients/versement_regles_test.cpp)
tarmelon_tests(test_bd_ecrans_vente screens/clients/fiche_client_test.cpp
  screens/vente/historique_ecrans_support.h services/ventes_ii_support.h BD)
