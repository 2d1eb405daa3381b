# Ticket PDFs and the documents' logo.
tarmelon_tests(test_documents documents/recu_vente_ticket_pdf_test.cpp documents/tickets_support.h
  support/pdf_outils.h)
tarmelon_tests(test_documents documents/avoir_ticket_pdf_test.cpp documents/tickets_support.h
  support/pdf_outils.h)
# The ticket page taken from the printer settings, for every ticket and its preview.
tarmelon_tests(test_documents documents/format_ticket_test.cpp)
