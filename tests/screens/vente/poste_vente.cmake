# Sale-station screen offscreen over the test server.
tarmelon_test(test_poste_vente_screen screens/vente/poste_vente_screen_test.cpp services/ventes_support.h BD)
target_compile_definitions(test_poste_vente_screen PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
