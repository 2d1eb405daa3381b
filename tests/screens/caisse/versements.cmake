# Bank deposits screen offscreen over the test server: filters, widths, the form (new,
# correction, failure), deletion and the printed list through pdftotext and pdfinfo.
tarmelon_tests(test_bd_ecrans screens/caisse/versement_bancaire_screen_test.cpp
  services/vente/ventes_support.h BD)
