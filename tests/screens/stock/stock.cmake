# Stock screen: its rules without a window, then the screen offscreen over the test server.
if(NOT TARMELON_CAPTURES)
  set(TARMELON_CAPTURES ${CMAKE_BINARY_DIR}/captures)
endif()
tarmelon_test(test_etat_stock_actuel screens/stock/etat_stock_actuel_test.cpp)
tarmelon_test(test_stock_screen screens/stock/stock_screen_test.cpp BD)
foreach(t test_etat_stock_actuel test_stock_screen)
  target_compile_definitions(${t} PRIVATE TARMELON_CAPTURES="${TARMELON_CAPTURES}")
endforeach()
