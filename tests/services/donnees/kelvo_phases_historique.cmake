# The Kelvo import's sales history, repayments and till closings against the test server:
# what each phase writes, its skipped and failed rows, a second import over the first, each
# account's statement adding up to its balance whichever phases ran and in which order, and a
# cancel in the middle of the sales.
tarmelon_tests(test_bd_exclusif services/donnees/kelvo_phases_historique_test.cpp services/donnees/kelvo_support.h
  services/vente/ventes_support.h EXCLUSIF)
