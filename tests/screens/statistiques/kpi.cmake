# The key-indicators tab: its derived figures and texts as tables, then the tab and its
# glossary offscreen, without a server.
tarmelon_tests(test_ecrans screens/statistiques/kpi_regles_test.cpp screens/statistiques/kpi_tab_test.cpp)
