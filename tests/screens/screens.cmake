# Screens: offscreen, each state saved as a PNG under captures/ in the build folder.
tarmelon_tests(test_ecrans screens/dashboard/navigation_dashboard_test.cpp)
# The toolkit's own texts in French.
tarmelon_tests(test_ecrans screens/main/traductions_qt_test.cpp)
# The window's two modes, offscreen and, skipped when Xvfb or openbox is missing, under a
# window manager: maximised at every login, never larger than the screen's usable area.
tarmelon_tests(test_ecrans screens/main/mode_fenetre_test.cpp)
add_test(NAME mode_fenetre_sous_gestionnaire_fenetres
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../support/sous_gestionnaire_fenetres.sh
          $<TARGET_FILE:test_ecrans> --gtest_filter=ModeFenetre.*)
set_tests_properties(mode_fenetre_sous_gestionnaire_fenetres PROPERTIES LABELS unitaire TIMEOUT 240 SKIP_RETURN_CODE 77)
tarmelon_tests(test_bd_ecrans screens/auth/ecrans_auth_test.cpp BD)
tarmelon_tests(test_bd_ecrans screens/dashboard/dashboard_screen_test.cpp BD)
# Every list page of the navigation with the server gone, then back: its failure and its retry.
tarmelon_tests(test_bd_ecrans screens/dashboard/navigation_echec_test.cpp BD)
tarmelon_tests(test_bd_ecrans screens/main/tarmelon_app_test.cpp BD)
# Names and notes holding markup shown as typed, through the pages, the details and the
# shared dialogs, offscreen over the test server.
tarmelon_tests(test_bd_ecrans_vente screens/textes_bruts_test.cpp services/vente/ventes_ii_support.h BD)
