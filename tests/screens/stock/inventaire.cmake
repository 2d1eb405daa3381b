# Inventory count entry: typed counts, the line model and the dialog offscreen.
tarmelon_tests(test_ecrans screens/stock/saisie_inventaire_test.cpp screens/stock/commandes_inventaire_test.cpp)
tarmelon_tests(test_bd_ecrans_stock screens/stock/commandes_inventaire_bd_test.cpp BD)
# Inventories tab, its cards and sheets, and the combined count entry, offscreen.
tarmelon_tests(test_ecrans screens/stock/inventaires_tab_test.cpp screens/stock/sauvegarde_lente.h)
# Inventories and corrections over the server: a combined count through the tab, its closing
# and its corrections.
tarmelon_tests(test_bd_ecrans_stock screens/stock/inventaires_bd_test.cpp BD)
