# Screens: offscreen, each state saved as a PNG under captures/ in the build folder.
tarmelon_tests(test_ecrans screens/dashboard/navigation_dashboard_test.cpp)
# The toolkit's own texts in French.
tarmelon_tests(test_ecrans screens/main/traductions_qt_test.cpp)
# The window's two modes, offscreen and, skipped when Xvfb or openbox is missing, under a
# window manager: maximised at every login, never larger than the screen's usable area.
tarmelon_tests(test_ecrans screens/main/mode_fenetre_test.cpp)
# On a 1366 × 800 screen, and on a 1024 × 600 one where the frame must leave the title bar on it.
foreach(ecran 1366x800 1024x600)
  set(nom mode_fenetre_sous_gestionnaire_fenetres)
  if(NOT ecran STREQUAL "1366x800")
    set(nom mode_fenetre_${ecran}_sous_gestionnaire_fenetres)
  endif()
  add_test(NAME ${nom}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../support/sous_gestionnaire_fenetres.sh
            $<TARGET_FILE:test_ecrans> --gtest_filter=ModeFenetre.*:FenetreModes.*)
  set_tests_properties(${nom} PROPERTIES LABELS unitaire TIMEOUT 300 SKIP_RETURN_CODE 77
                       ENVIRONMENT TARMELON_ECRAN_XVFB=${ecran})
endforeach()
tarmelon_tests(test_bd_ecrans screens/auth/ecrans_auth_test.cpp BD)
tarmelon_tests(test_bd_ecrans screens/dashboard/dashboard_screen_test.cpp BD)
# Every list page of the navigation with the server gone, then back: its failure and its retry.
tarmelon_tests(test_bd_ecrans screens/dashboard/navigation_echec_test.cpp BD)
tarmelon_tests(test_bd_ecrans screens/main/tarmelon_app_test.cpp BD)
# Names and notes holding markup shown as typed, through the pages, the details and the
# shared dialogs, offscreen over the test server.
tarmelon_tests(test_bd_ecrans_vente screens/textes_bruts_test.cpp services/vente/ventes_ii_support.h BD)
