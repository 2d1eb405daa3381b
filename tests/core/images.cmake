# Images read from outside the program, within bounds.
tarmelon_tests(test_core core/image_bornee_test.cpp)
