# Direct sale screen with the real devices over pseudo-terminals.
tarmelon_test(test_vente_peripheriques screens/vente/vente_peripheriques_test.cpp services/port_serie_factice.h)
target_link_libraries(test_vente_peripheriques PRIVATE util)
