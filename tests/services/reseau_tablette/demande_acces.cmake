# Access requests: the new PC's side through the restricted account, the deciding side through
# the data layer, and a host asking for the restricted password in the clear.
tarmelon_tests(test_bd_socle services/reseau_tablette/demande_acces_service_test.cpp services/base/credentials_support.h
  support/mysql_clair_factice.h support/compte_jumelage_test.h BD)
