# The print queue screen's preview of a queued purchase order.
tarmelon_tests(test_bd_ecrans_vente screens/vente/file_impression_bon_commande_test.cpp
  services/peripheriques/file_impression_support.h services/peripheriques/impression_auto_support.h
  screens/shared/impression_support.h BD)
