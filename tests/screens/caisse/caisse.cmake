# Till screen: current closing, closing dialog and printing choice, history, detail and
# correction offscreen over the test server; the closing documents through pdftotext.
tarmelon_test(test_caisse_arrets_screen screens/caisse/caisse_arrets_screen_test.cpp services/caisse_support.h BD)
target_compile_definitions(test_caisse_arrets_screen PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
target_compile_definitions(test_caisse_arrets_screen PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
