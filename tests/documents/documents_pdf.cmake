# Ticket PDFs and the documents' logo.
tarmelon_test(test_recu_vente_ticket_pdf documents/recu_vente_ticket_pdf_test.cpp documents/tickets_support.h
  support/pdf_outils.h)
target_compile_definitions(test_recu_vente_ticket_pdf PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
tarmelon_test(test_avoir_ticket_pdf documents/avoir_ticket_pdf_test.cpp documents/tickets_support.h
  support/pdf_outils.h)
target_compile_definitions(test_avoir_ticket_pdf PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
