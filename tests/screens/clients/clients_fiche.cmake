# The account sheet and the repayment dialog: their figures without a window, then both
# offscreen over the test server (lists, repayments and refunds, drawer, lost answers).
tarmelon_tests(test_ecrans screens/clients/versement_regles_test.cpp)
tarmelon_tests(test_bd_ecrans_vente screens/clients/fiche_client_test.cpp
  screens/vente/historique_ecrans_support.h services/vente/ventes_ii_support.h BD)
# The repayment whose COMMIT is held on the server while its connection is cut: it holds every
# commit of the server, so it runs alone.
tarmelon_tests(test_bd_exclusif screens/clients/fiche_client_commit_test.cpp services/base/jetons_support.h EXCLUSIF)
