# The till's serial devices: drawer, pole display, scale and payment terminal.
tarmelon_tests(test_services services/peripheriques/peripheriques_tables_test.cpp services/peripheriques/port_serie_factice.h)
tarmelon_tests(test_services services/peripheriques/peripheriques_pty_test.cpp services/peripheriques/port_serie_factice.h)
tarmelon_tests(test_services services/peripheriques/peripheriques_reseau_test.cpp services/peripheriques/port_serie_factice.h)
