# Shared print queue: its rows, the claims that keep a document from printing twice.
tarmelon_tests(test_bd_caisse services/peripheriques/file_impression_service_test.cpp
  services/peripheriques/file_impression_support.h services/vente/ventes_ii_support.h BD)
# Automatic printing of the queue: groups and switches, failures, claims, the documents on a
# fake system printer.
tarmelon_tests(test_bd_caisse services/peripheriques/impression_auto_service_test.cpp
  services/peripheriques/impression_auto_support.h services/peripheriques/file_impression_support.h services/vente/ventes_ii_support.h BD)
# Three stations draining one queue, with a refusing printer and a stopped station.
tarmelon_tests(test_bd_caisse services/peripheriques/impression_stations_test.cpp services/peripheriques/file_impression_support.h
  services/vente/ventes_ii_support.h BD)
