# The supplier account screen's rules without a window: the list's search and counters, the
# states' debts and shares, the form's balance and the debt dialog's amount.
tarmelon_tests(test_ecrans screens/fournisseur/compte_fournisseur_regles_test.cpp)
# The supplier account screen offscreen over the test server: the form, the account dialogs,
# the plain order from the panel, the buttons by codes and the widths.
tarmelon_tests(test_bd_ecrans_stock screens/fournisseur/compte_fournisseur_bd_test.cpp BD)
