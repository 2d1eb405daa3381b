# Receipt and expense records of the after-sale services (no database needed).
tarmelon_test(test_records_ventes_ii models/ventes_ii_records_test.cpp)
