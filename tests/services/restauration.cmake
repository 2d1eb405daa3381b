# Restore of a dump file and the catch-up migrations (creates and drops accounts: alone).
tarmelon_tests(test_bd_exclusif services/restauration_test.cpp EXCLUSIF)
