# The .xlsx workbook reader of the imports.
tarmelon_tests(test_core core/lecteur_xlsx_test.cpp support/classeur_xlsx.h)
