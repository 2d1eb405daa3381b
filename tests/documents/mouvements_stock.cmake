# The stock journal's PDF and its shared rules.
tarmelon_test(test_mouvements_stock_pdf documents/mouvements_stock_pdf_test.cpp support/pdf_outils.h)
target_compile_definitions(test_mouvements_stock_pdf PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
