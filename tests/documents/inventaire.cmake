# Inventory texts, the count reports and the corrections report.
tarmelon_test(test_inventaire_documents documents/inventaire_textes_test.cpp documents/inventaire_pdf_test.cpp
              support/pdf_outils.h)
target_compile_definitions(test_inventaire_documents PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
