# The Kelvo import's expenses, withdrawals of defective goods, supplier orders and stock
# corrections against the test server, each imported twice.
tarmelon_tests(test_bd_exclusif services/donnees/kelvo_phases_mouvements_test.cpp services/donnees/kelvo_support.h EXCLUSIF)
