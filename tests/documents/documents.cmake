# Tickets: printer settings, ESC/POS tickets, their dispatch and transports.
tarmelon_tests(test_documents documents/tickets_escpos_test.cpp documents/escpos_decodeur.h
  documents/tickets_support.h)
tarmelon_tests(test_documents documents/ticket_printer_service_test.cpp documents/tickets_support.h)
