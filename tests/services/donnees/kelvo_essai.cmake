# The trial Kelvo SHOP file of scripts/essai_kelvo.sh, analysed through the real mdbtools reader.
tarmelon_tests(test_services services/donnees/kelvo_essai_test.cpp services/donnees/kelvo_support.h)
