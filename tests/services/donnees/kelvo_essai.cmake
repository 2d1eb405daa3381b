# The trial Kelvo SHOP file of scripts/essai_kelvo.sh, analysed through the real mdbtools reader.
tarmelon_tests(test_services services/kelvo_essai_test.cpp services/kelvo_support.h)
