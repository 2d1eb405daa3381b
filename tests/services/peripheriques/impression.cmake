# Printer and peripheral settings of this PC.
tarmelon_tests(test_services services/peripheriques/ticket_printer_config_test.cpp)
