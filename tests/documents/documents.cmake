# Tickets: printer settings, ESC/POS tickets, their dispatch and transports.
tarmelon_test(test_tickets_escpos documents/tickets_escpos_test.cpp documents/escpos_decodeur.h
  documents/tickets_support.h)
tarmelon_test(test_ticket_printer_service documents/ticket_printer_service_test.cpp documents/tickets_support.h)
