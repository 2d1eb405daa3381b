# The statistics report.
tarmelon_tests(test_documents documents/rapport_pdf_test.cpp support/pdf_outils.h)
