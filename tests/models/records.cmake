# Plain records built from result rows (no database needed).
tarmelon_tests(test_modeles models/lecture_ligne_test.cpp)
tarmelon_tests(test_modeles models/stock_records_test.cpp)
tarmelon_tests(test_modeles models/vente_caisse_records_test.cpp)
tarmelon_tests(test_modeles models/client_avoir_records_test.cpp)
