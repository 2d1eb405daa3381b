# Inventory count entry: typed counts, the line model and the dialog offscreen.
if(NOT TARMELON_CAPTURES)
  set(TARMELON_CAPTURES ${CMAKE_BINARY_DIR}/captures)
endif()
tarmelon_test(test_saisie_inventaire screens/stock/saisie_inventaire_test.cpp screens/stock/commandes_inventaire_test.cpp)
target_compile_definitions(test_saisie_inventaire PRIVATE TARMELON_CAPTURES="${TARMELON_CAPTURES}")
tarmelon_test(test_commandes_inventaire screens/stock/commandes_inventaire_bd_test.cpp BD)
target_compile_definitions(test_commandes_inventaire PRIVATE TARMELON_CAPTURES="${TARMELON_CAPTURES}")
# Inventories tab, its cards and sheets, and the combined count entry, offscreen.
tarmelon_test(test_inventaires_tab screens/stock/inventaires_tab_test.cpp screens/stock/sauvegarde_lente.h)
target_compile_definitions(test_inventaires_tab PRIVATE TARMELON_CAPTURES="${TARMELON_CAPTURES}")
# Inventories and corrections over the server: a combined count through the tab, its closing
# and its corrections.
tarmelon_test(test_inventaires_bd screens/stock/inventaires_bd_test.cpp BD)
target_compile_definitions(test_inventaires_bd PRIVATE TARMELON_CAPTURES="${TARMELON_CAPTURES}")
