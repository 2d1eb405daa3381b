# The layout kit of the printed documents and their fonts.
tarmelon_tests(test_core core/pdf/mise_en_page_test.cpp support/pdf_outils.h)
