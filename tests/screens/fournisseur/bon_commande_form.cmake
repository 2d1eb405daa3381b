# The purchase-order form's widgets offscreen over fake callbacks: widths, modes, the cart's
# boxes, the barcode field, the new-product dialog and the input locked while an order runs.
tarmelon_tests(test_ecrans screens/fournisseur/bon_commande_form_test.cpp)
