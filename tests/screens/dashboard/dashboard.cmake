# Pieces of the main screen's bars that need no database.
tarmelon_tests(test_ecrans screens/dashboard/coquille_test.cpp)
# Every page of the navigation in the dark theme: no text in the light theme's primary.
tarmelon_tests(test_bd_ecrans screens/dashboard/theme_sombre_test.cpp screens/couleurs_sombres.h BD)
