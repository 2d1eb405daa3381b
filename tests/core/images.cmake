# Images read from outside the program, within bounds.
tarmelon_test(test_image_bornee core/image_bornee_test.cpp)
