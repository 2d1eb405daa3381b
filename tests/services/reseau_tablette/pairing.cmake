# Pairing codes: generated through the data layer, redeemed through the restricted account.
tarmelon_tests(test_bd_socle services/reseau_tablette/pairing_service_test.cpp services/base/credentials_support.h support/compte_jumelage_test.h BD)
