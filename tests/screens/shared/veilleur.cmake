# The access-request watcher around the main screen's pages, and the decision dialog.
tarmelon_tests(test_bd_ecrans screens/shared/demandes_acces_veilleur_test.cpp BD)
