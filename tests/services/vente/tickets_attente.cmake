# Parked carts of the direct sale screen.
tarmelon_tests(test_services services/vente/tickets_attente_service_test.cpp)
