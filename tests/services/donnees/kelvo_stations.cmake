# The Kelvo import beside the other stations: an error in phase 9 that takes phases 1 to 8
# with it, a deadlock on a balance, and sales and payments while an import waits for keep or
# drop (connections killed and locks held on the whole server, hence the exclusive program).
tarmelon_tests(test_bd_exclusif services/donnees/kelvo_stations_test.cpp services/donnees/kelvo_support.h services/base/jetons_support.h
  services/vente/ventes_support.h EXCLUSIF)
