# Printer and peripheral settings of this PC.
tarmelon_tests(test_services services/ticket_printer_config_test.cpp)
