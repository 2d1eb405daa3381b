# Sale station: one recording per send token.
tarmelon_test(test_vente_poste_jetons services/vente_poste_jetons_test.cpp services/ventes_support.h BD)
