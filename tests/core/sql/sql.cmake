# The connector layer: the PC's networks and the server's identity.
tarmelon_tests(test_core core/sql/reseau_local_test.cpp)
tarmelon_tests(test_core core/sql/resultat_local_test.cpp)
# Named parameters turned into bound markers.
tarmelon_tests(test_core core/sql/requete_nommee_test.cpp)
