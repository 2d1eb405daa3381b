# The screens that write money or stock while a restore holds the server read-only: each shows
# the restore's refusal in its own words (the server is made read-only for every program: alone).
tarmelon_tests(test_bd_exclusif screens/shared/ecritures_pendant_restauration_test.cpp services/vente/ventes_ii_support.h
  services/vente/ventes_support.h EXCLUSIF)
