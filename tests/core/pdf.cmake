# The layout kit of the printed documents and their fonts.
tarmelon_test(test_mise_en_page core/pdf/mise_en_page_test.cpp support/pdf_outils.h)
target_compile_definitions(test_mise_en_page PRIVATE TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
