# The till's serial devices: drawer, pole display, scale and payment terminal.
tarmelon_test(test_peripheriques_tables services/peripheriques_tables_test.cpp services/port_serie_factice.h)
tarmelon_test(test_peripheriques_pty services/peripheriques_pty_test.cpp services/port_serie_factice.h)
target_link_libraries(test_peripheriques_pty PRIVATE util)
tarmelon_test(test_peripheriques_reseau services/peripheriques_reseau_test.cpp services/port_serie_factice.h)
target_link_libraries(test_peripheriques_reseau PRIVATE util)
target_link_libraries(test_peripheriques_tables PRIVATE util)
