# The connector layer: the PC's networks and the server's identity.
tarmelon_test(test_reseau_local core/sql/reseau_local_test.cpp)
tarmelon_test(test_resultat_local core/sql/resultat_local_test.cpp)
