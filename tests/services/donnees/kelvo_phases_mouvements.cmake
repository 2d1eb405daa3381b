# The Kelvo import's expenses, withdrawals of defective goods, supplier orders and stock
# corrections against the test server, each imported twice.
tarmelon_tests(test_bd_exclusif services/kelvo_phases_mouvements_test.cpp services/kelvo_support.h EXCLUSIF)
