# The program's window.
tarmelon_tests(test_hote host/fenetre_hote_test.cpp LIENS tarmelon_host)
