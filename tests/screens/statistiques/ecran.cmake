# The statistics page: periods, loads, tabs and the report's printing, offscreen over the test
# server (fake loads for the slow and failing cases).
tarmelon_tests(test_bd_ecrans screens/statistiques/statistiques_screen_test.cpp screens/couleurs_sombres.h BD)
