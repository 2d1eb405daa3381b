# Parked carts of the direct sale screen.
tarmelon_tests(test_services services/tickets_attente_service_test.cpp)
