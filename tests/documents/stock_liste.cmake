# The printed stock list.
tarmelon_test(test_stock_liste_pdf documents/stock_liste_pdf_test.cpp support/pdf_outils.h)
target_compile_definitions(test_stock_liste_pdf PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
