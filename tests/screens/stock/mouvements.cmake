# The stock journal tab over the test server.
if(NOT TARMELON_CAPTURES)
  set(TARMELON_CAPTURES ${CMAKE_BINARY_DIR}/captures)
endif()
tarmelon_test(test_mouvements_tab screens/stock/mouvements_tab_test.cpp BD)
target_compile_definitions(test_mouvements_tab PRIVATE TARMELON_CAPTURES="${TARMELON_CAPTURES}")
