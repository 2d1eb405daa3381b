# Shared print queue: its rows, the claims that keep a document from printing twice.
tarmelon_test(test_file_impression_service services/file_impression_service_test.cpp
  services/file_impression_support.h services/ventes_ii_support.h BD)
