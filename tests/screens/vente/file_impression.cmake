# Print queue screen, offscreen against the test database.
tarmelon_test(test_file_impression_screen screens/vente/file_impression_screen_test.cpp
  services/file_impression_support.h services/impression_auto_support.h BD)
target_compile_definitions(test_file_impression_screen PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
