# Sales history filters as the after-sale screens use them.
tarmelon_tests(test_bd_apres_vente services/vente/historique_vente_filtres_test.cpp services/vente/ventes_ii_support.h BD)
