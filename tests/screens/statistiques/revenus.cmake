# The revenue and top products tabs of the statistics page: their figures without a window,
# then both tabs offscreen with the lists a page would hand them.
tarmelon_tests(test_ecrans screens/statistiques/revenus_regles_test.cpp)
tarmelon_tests(test_ecrans screens/statistiques/revenus_tabs_test.cpp)
