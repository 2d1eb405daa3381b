# The printed stock list.
tarmelon_tests(test_documents documents/stock_liste_pdf_test.cpp support/pdf_outils.h)
