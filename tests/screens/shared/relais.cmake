# Passing a document on to the shared print queue from a screen.
tarmelon_test(test_impression_relais screens/shared/impression_relais_test.cpp services/file_impression_support.h BD)
target_compile_definitions(test_impression_relais PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
