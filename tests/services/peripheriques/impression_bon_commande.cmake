# The queued purchase order printed by the automatic printing.
tarmelon_tests(test_bd_caisse services/peripheriques/impression_bon_commande_test.cpp
  services/peripheriques/impression_auto_support.h services/peripheriques/file_impression_support.h services/vente/ventes_ii_support.h BD)
