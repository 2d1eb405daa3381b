# Pieces of the main screen's bars that need no database.
tarmelon_tests(test_ecrans screens/dashboard/coquille_test.cpp)
# Every page of the navigation in the dark theme: no text in the light theme's primary.
tarmelon_tests(test_bd_ecrans screens/dashboard/theme_sombre_test.cpp screens/couleurs_sombres.h BD)
# Every dialog reached from the navigation at the smallest window: its buttons inside it, over
# no other widget, their text whole.
tarmelon_tests(test_bd_ecrans screens/dashboard/dialogues_navigation_test.cpp screens/boutons_dialogue.h
  screens/shared/impression_support.h BD)
