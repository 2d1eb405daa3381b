# A station in tablet mode end to end over the test database: login and sale, a sale whose
# commit answer is lost and its retry with the same token, the shop settings' switches.
tarmelon_tests(test_bd_socle services/reseau_tablette/bout_en_bout_test.cpp services/base/database_tablette_support.h
  services/base/credentials_support.h services/vente/ventes_support.h support/tablette_sur_base.h support/tablette_factice.h BD)
