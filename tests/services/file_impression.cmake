# Shared print queue: its rows, the claims that keep a document from printing twice.
tarmelon_test(test_file_impression_service services/file_impression_service_test.cpp
  services/file_impression_support.h services/ventes_ii_support.h BD)
# Automatic printing of the queue: groups and switches, failures, claims, the documents on a
# fake system printer.
tarmelon_test(test_impression_auto_service services/impression_auto_service_test.cpp
  services/impression_auto_support.h services/file_impression_support.h services/ventes_ii_support.h BD)
target_compile_definitions(test_impression_auto_service PRIVATE
  TARMELON_DOCUMENTS_PDF="${CMAKE_BINARY_DIR}/documents")
# Three stations draining one queue, with a refusing printer and a stopped station.
tarmelon_test(test_impression_stations services/impression_stations_test.cpp services/file_impression_support.h
  services/ventes_ii_support.h BD)
