# Receipt and expense records of the after-sale services (no database needed).
tarmelon_tests(test_modeles models/ventes_ii_records_test.cpp)
