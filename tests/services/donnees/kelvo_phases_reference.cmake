# The Kelvo import's phases 1 to 7 against the server: categories, suppliers, clients and
# products (new, existing, empty, refused rows), the opening balances once per account, the
# imported credit notes and their duplicate probe, a second import of the same data, and a
# cancel as each phase opens.
tarmelon_tests(test_bd_exclusif services/donnees/kelvo_phases_reference_test.cpp services/donnees/kelvo_support.h
  services/vente/ventes_support.h EXCLUSIF)
