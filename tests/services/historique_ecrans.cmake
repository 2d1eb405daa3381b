# Sales history filters as the after-sale screens use them.
tarmelon_test(test_historique_vente_filtres services/historique_vente_filtres_test.cpp services/ventes_ii_support.h BD)
