# Till screen: current closing, closing dialog and printing choice, history, detail and
# correction offscreen over the test server; the closing documents through pdftotext.
tarmelon_tests(test_bd_ecrans screens/caisse/caisse_arrets_screen_test.cpp services/caisse/caisse_support.h BD)
