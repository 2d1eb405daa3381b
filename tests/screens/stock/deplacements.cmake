# Stock moves: the carts' rules, the transfer and withdrawal dialogs offscreen over a fake
# operation, then the stock screen's moves over the test server.
if(NOT TARMELON_CAPTURES)
  set(TARMELON_CAPTURES ${CMAKE_BINARY_DIR}/captures)
endif()
tarmelon_test(test_dialogues_panier screens/stock/dialogues_panier_test.cpp)
target_compile_definitions(test_dialogues_panier PRIVATE TARMELON_CAPTURES="${TARMELON_CAPTURES}")
tarmelon_test(test_deplacements_bd screens/stock/deplacements_bd_test.cpp BD)
target_compile_definitions(test_deplacements_bd PRIVATE TARMELON_CAPTURES="${TARMELON_CAPTURES}")
