# What the Kelvo import's phases share, without a server: the value readers over the edge
# cases of the former program's texts, the name look-ups and their caches, a row under its
# savepoint (undone with its cached ids, or passed on when the transaction is gone).
tarmelon_tests(test_services services/donnees/kelvo_regles_test.cpp)
