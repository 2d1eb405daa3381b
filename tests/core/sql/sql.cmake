# The connector layer: the PC's networks and the server's identity.
tarmelon_tests(test_core core/sql/reseau_local_test.cpp)
tarmelon_tests(test_core core/sql/resultat_local_test.cpp)
# Named parameters turned into bound markers.
tarmelon_tests(test_core core/sql/requete_nommee_test.cpp)
# A connection that could not be opened, in French: the wording, and the connector's refusals
# met on a host of the loopback that shows the test server's certificate.
tarmelon_tests(test_bd_socle core/sql/refus_connexion_test.cpp services/base/credentials_support.h BD)
