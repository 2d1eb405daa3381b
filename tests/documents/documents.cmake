# Tickets: printer settings and ESC/POS tickets (their dispatch: services/peripheriques/ticket_printer.cmake).
tarmelon_tests(test_documents documents/tickets_escpos_test.cpp documents/escpos_decodeur.h
  documents/tickets_support.h)
