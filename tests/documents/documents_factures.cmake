# The A4/A5 documents: the sale invoice and the till-closing ticket and page.
tarmelon_tests(test_documents documents/recu_vente_pdf_test.cpp documents/tickets_support.h support/pdf_outils.h)
tarmelon_tests(test_documents documents/arret_caisse_pdf_test.cpp documents/tickets_support.h support/pdf_outils.h)
