# Plain records built from result rows (no database needed).
tarmelon_test(test_lecture_ligne models/lecture_ligne_test.cpp)
tarmelon_test(test_records_stock models/stock_records_test.cpp)
tarmelon_test(test_records_vente_caisse models/vente_caisse_records_test.cpp)
tarmelon_test(test_records_client_avoir models/client_avoir_records_test.cpp)
