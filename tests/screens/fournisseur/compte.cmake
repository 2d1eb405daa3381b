# The supplier account screen's rules without a window: the list's search and counters, the
# states' debts and shares, the form's balance and the debt dialog's amount.
tarmelon_tests(test_ecrans screens/fournisseur/compte_fournisseur_regles_test.cpp)
