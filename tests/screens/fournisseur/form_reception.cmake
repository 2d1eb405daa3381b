# The reception form: its rules without a window (prefills, typed quantities and prices, the
# records), then the dialog offscreen over a fake callback (answers, a close while it runs).
tarmelon_tests(test_ecrans screens/fournisseur/form_reception_test.cpp)
