# Help screens: about (with the update check against a loopback server), contact, manual.
tarmelon_test(test_ecrans_aide screens/aide/ecrans_aide_test.cpp)
target_compile_definitions(test_ecrans_aide PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
