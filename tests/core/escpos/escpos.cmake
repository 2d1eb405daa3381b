# The ESC/POS command builder.
tarmelon_test(test_escpos_builder core/escpos/escpos_builder_test.cpp documents/escpos_decodeur.h)
