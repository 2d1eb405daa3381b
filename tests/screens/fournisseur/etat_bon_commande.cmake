# The purchase-order form's rules without a window.
tarmelon_tests(test_ecrans screens/fournisseur/etat_bon_commande_test.cpp)
