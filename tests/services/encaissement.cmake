# Cash collection of sale-station folios: the walk-in overpayment's credit note and the refusals.
tarmelon_test(test_encaissement_avoir services/encaissement_avoir_test.cpp services/ventes_ii_support.h
  services/ventes_support.h BD)
