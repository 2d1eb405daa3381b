# Shop settings, cash desks, work stations, users, banks and bank accounts.
tarmelon_test(test_parametres_modeles models/parametres_modeles_test.cpp)
tarmelon_test(test_poste_local_service services/poste_local_service_test.cpp)
tarmelon_test(test_parametres_service services/parametres_service_test.cpp BD)
