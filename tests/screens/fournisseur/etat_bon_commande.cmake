# The purchase-order form's rules without a window, then its validation over fake callbacks
# (the opener's answers, a direct order's token and its unknown outcome).
tarmelon_tests(test_ecrans screens/fournisseur/etat_bon_commande_test.cpp
  screens/fournisseur/etat_bon_commande_validation_test.cpp)
