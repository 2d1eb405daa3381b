# The A4/A5 documents: the sale invoice and the till-closing ticket and page.
tarmelon_tests(test_documents documents/recu_vente_pdf_test.cpp documents/tickets_support.h support/pdf_outils.h)
tarmelon_tests(test_documents documents/arret_caisse_pdf_test.cpp documents/tickets_support.h support/pdf_outils.h)
# The ESC/POS ticket and the PDFs of one record side by side.
tarmelon_tests(test_documents documents/documents_jumeaux_test.cpp documents/escpos_decodeur.h
  documents/tickets_support.h support/pdf_outils.h)
# A stored sale of weighed goods and centimes, its invoice and tickets against its rows.
tarmelon_tests(test_bd_apres_vente documents/vente_pesee_documents_test.cpp services/vente/ventes_support.h
  documents/escpos_decodeur.h documents/tickets_support.h support/pdf_outils.h BD)
