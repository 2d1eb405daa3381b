# The purchase order sent to the supplier.
tarmelon_tests(test_documents documents/bon_commande_pdf_test.cpp support/pdf_outils.h)
