# Shop settings, cash desks, work stations, users, banks and bank accounts.
tarmelon_tests(test_modeles models/parametres_modeles_test.cpp)
tarmelon_tests(test_services services/base/poste_local_service_test.cpp)
tarmelon_tests(test_bd_socle services/base/parametres_service_test.cpp support/compte_acteur.h BD)
