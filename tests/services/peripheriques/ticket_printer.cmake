# The tickets' dispatch and transports (with the ticket tests' program and support).
tarmelon_tests(test_documents services/peripheriques/ticket_printer_service_test.cpp documents/tickets_support.h)
