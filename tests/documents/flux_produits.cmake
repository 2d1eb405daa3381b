# The product-flow report's PDF and its layout rules.
tarmelon_tests(test_documents documents/flux_produits_pdf_test.cpp support/pdf_outils.h)
