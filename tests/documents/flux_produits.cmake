# The product-flow report's PDF and its layout rules.
tarmelon_test(test_flux_produits_pdf documents/flux_produits_pdf_test.cpp support/pdf_outils.h)
target_compile_definitions(test_flux_produits_pdf PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
