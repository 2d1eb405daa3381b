# Supplier writes sent again: tokens of the supplier form and the typed entries, receptions,
# cancellations and modifications found done.
tarmelon_tests(test_bd_stock services/fournisseur_reprises_test.cpp services/commandes_support.h
  services/stock_support.h BD)
# The same after a COMMIT without answer (holds every commit of the server: alone).
tarmelon_tests(test_bd_exclusif services/fournisseur_commit_test.cpp services/jetons_support.h
  services/ventes_support.h EXCLUSIF)
