# QR codes drawn by the screens, read back by a decoder.
tarmelon_tests(test_ecrans screens/shared/qr_code_test.cpp)
