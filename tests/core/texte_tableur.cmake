# Texts written for a spreadsheet: the "'" before a formula-looking text, and its removal.
tarmelon_tests(test_core core/texte_tableur_test.cpp)
