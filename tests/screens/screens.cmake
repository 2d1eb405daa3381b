# Screens: offscreen, each state saved as a PNG under captures/ in the build folder.
set(TARMELON_CAPTURES ${CMAKE_BINARY_DIR}/captures)
tarmelon_test(test_navigation_dashboard screens/dashboard/navigation_dashboard_test.cpp)
tarmelon_test(test_ecrans_auth screens/auth/ecrans_auth_test.cpp BD)
tarmelon_test(test_dashboard_screen screens/dashboard/dashboard_screen_test.cpp BD)
tarmelon_test(test_tarmelon_app screens/main/tarmelon_app_test.cpp BD)
foreach(t test_navigation_dashboard test_ecrans_auth test_dashboard_screen test_tarmelon_app)
  target_compile_definitions(${t} PRIVATE TARMELON_CAPTURES="${TARMELON_CAPTURES}")
endforeach()
