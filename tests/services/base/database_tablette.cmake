# The data layer on a paired tablet: the stored pairing, entering and leaving the mode, a lost
# tablet and its search, against fake tablets on loopback (no database server).
tarmelon_tests(test_services services/base/database_tablette_test.cpp services/base/database_tablette_support.h services/base/credentials_support.h
  support/tablette_factice.h)
