# The A4/A5 documents: the sale invoice and the till-closing ticket and page.
tarmelon_test(test_recu_vente_pdf documents/recu_vente_pdf_test.cpp documents/tickets_support.h support/pdf_outils.h)
target_compile_definitions(test_recu_vente_pdf PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
tarmelon_test(test_arret_caisse_pdf documents/arret_caisse_pdf_test.cpp documents/tickets_support.h support/pdf_outils.h)
target_compile_definitions(test_arret_caisse_pdf PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
