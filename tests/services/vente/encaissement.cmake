# Cash collection of sale-station folios: the walk-in overpayment's credit note and the refusals.
tarmelon_tests(test_bd_ventes services/vente/encaissement_avoir_test.cpp services/vente/ventes_ii_support.h
  services/vente/ventes_support.h BD)
