# The history of the defective withdrawals, without a server.
if(NOT TARMELON_CAPTURES)
  set(TARMELON_CAPTURES ${CMAKE_BINARY_DIR}/captures)
endif()
tarmelon_test(test_defectueux_tab screens/stock/defectueux_tab_test.cpp)
target_compile_definitions(test_defectueux_tab PRIVATE TARMELON_CAPTURES="${TARMELON_CAPTURES}")
