# Printer and peripheral settings of this PC.
tarmelon_test(test_ticket_printer_config services/ticket_printer_config_test.cpp)
