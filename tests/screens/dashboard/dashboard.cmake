# Pieces of the main screen's bars that need no database.
tarmelon_tests(test_ecrans screens/dashboard/coquille_test.cpp)
# The contrast sweep over every page in both themes, its lists and menus opened: the pages as a
# new shop has them, then filled with data.
tarmelon_tests(test_bd_ecrans screens/dashboard/theme_sombre_test.cpp screens/couleurs_sombres.h
  screens/dashboard/balayage_pages.h BD)
tarmelon_tests(test_bd_ecrans screens/dashboard/contraste_donnees_test.cpp screens/dashboard/balayage_pages.h
  services/vente/ventes_ii_support.h BD)
# Every dialog reached from the navigation at the smallest window: its buttons inside it, over
# no other widget, their text whole.
tarmelon_tests(test_bd_ecrans screens/dashboard/dialogues_navigation_test.cpp screens/boutons_dialogue.h
  screens/shared/impression_support.h BD)
