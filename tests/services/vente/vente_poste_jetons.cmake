# Sale station: one recording per send token (holds every commit of the server: alone).
tarmelon_tests(test_bd_exclusif services/vente/vente_poste_jetons_test.cpp services/base/jetons_support.h
  services/vente/ventes_support.h EXCLUSIF)
