# Parked carts of the direct sale screen.
tarmelon_test(test_tickets_attente_service services/tickets_attente_service_test.cpp)
