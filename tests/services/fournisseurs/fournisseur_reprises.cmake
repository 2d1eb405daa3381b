# Supplier writes sent again: tokens of the supplier form and the typed entries, receptions,
# cancellations and modifications found done.
tarmelon_tests(test_bd_stock services/fournisseurs/fournisseur_reprises_test.cpp services/stock/commandes_support.h
  services/stock/stock_support.h BD)
# The same after a COMMIT without answer (holds every commit of the server: alone).
tarmelon_tests(test_bd_exclusif services/fournisseurs/fournisseur_commit_test.cpp services/base/jetons_support.h
  services/vente/ventes_support.h EXCLUSIF)
