# Sales history filters as the after-sale screens use them.
tarmelon_tests(test_bd_apres_vente services/historique_vente_filtres_test.cpp services/ventes_ii_support.h BD)
