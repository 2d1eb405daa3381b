# The queued purchase order printed by the automatic printing.
tarmelon_tests(test_bd_caisse services/impression_bon_commande_test.cpp
  services/impression_auto_support.h services/file_impression_support.h services/ventes_ii_support.h BD)
