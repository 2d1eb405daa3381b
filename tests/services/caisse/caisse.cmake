# Till: closing lock, closing figures, closings, their history and corrections.
tarmelon_tests(test_bd_caisse services/caisse/caisse_service_test.cpp services/caisse/caisse_support.h BD)
tarmelon_tests(test_bd_caisse services/caisse/caisse_concurrence_test.cpp services/caisse/caisse_support.h BD)
