# The supplier screens' printed lists: the order history and the supplier transactions.
tarmelon_tests(test_documents documents/listes_fournisseurs_pdf_test.cpp support/pdf_outils.h)
