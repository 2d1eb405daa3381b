# Inventory texts, the count reports and the corrections report.
tarmelon_tests(test_documents documents/inventaire_textes_test.cpp documents/inventaire_pdf_test.cpp
              support/pdf_outils.h)
