# The Kelvo import's driver over its categories and products phases: the transaction kept,
# dropped or waiting after a cancel, a lost transaction, a row held by another station, a
# silent server, a commit without answer retried with its token, the progress cadence
# (commits are held on the whole server, hence the exclusive program).
tarmelon_tests(test_bd_exclusif services/donnees/kelvo_import_test.cpp services/donnees/kelvo_support.h services/base/jetons_support.h
  services/vente/ventes_support.h EXCLUSIF)
