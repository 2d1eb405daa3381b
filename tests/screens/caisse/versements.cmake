# Bank deposits screen offscreen over the test server: filters, widths, the form (new,
# correction, failure), deletion and the printed list through pdftotext and pdfinfo.
tarmelon_test(test_versement_bancaire_screen screens/caisse/versement_bancaire_screen_test.cpp
  services/ventes_support.h BD)
target_compile_definitions(test_versement_bancaire_screen PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
