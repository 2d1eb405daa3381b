# The stock journal's PDF and its shared rules.
tarmelon_tests(test_documents documents/mouvements_stock_pdf_test.cpp support/pdf_outils.h)
