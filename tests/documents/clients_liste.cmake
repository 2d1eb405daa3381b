# The client list and the statement of debts and credits.
tarmelon_tests(test_documents documents/clients_liste_pdf_test.cpp support/pdf_outils.h)
