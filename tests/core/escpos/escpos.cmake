# The ESC/POS command builder.
tarmelon_tests(test_core core/escpos/escpos_builder_test.cpp documents/escpos_decodeur.h)
