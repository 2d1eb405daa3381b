# The restricted account's server-wide bounds and the server PC's watch over its password (they
# change the account that every program's pairing tests use: alone).
tarmelon_tests(test_bd_exclusif services/reseau_tablette/garde_compte_jumelage_test.cpp services/base/credentials_support.h
  support/compte_jumelage_test.h EXCLUSIF)
