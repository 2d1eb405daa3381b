# The Kelvo program's Access file: the analysis over a reader in memory (structure, rows kept,
# counts, messages), then the mdbtools reader over stand-in tools on PATH.
tarmelon_tests(test_services services/donnees/kelvo_analyse_test.cpp)
tarmelon_tests(test_services services/donnees/lecteur_mdbtools_test.cpp)
