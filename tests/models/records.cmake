# Plain records built from result rows (no database needed).
tarmelon_tests(test_modeles models/lecture_ligne_test.cpp)
tarmelon_tests(test_modeles models/stock_records_test.cpp)
tarmelon_tests(test_modeles models/vente_caisse_records_test.cpp)
tarmelon_tests(test_modeles models/client_avoir_records_test.cpp)
# What the forms' columns hold, and the server's refusals told by the field's label.
tarmelon_tests(test_modeles models/bornes_champs_test.cpp)
