# Till: closing lock, closing figures, closings, their history and corrections.
tarmelon_test(test_caisse_service services/caisse_service_test.cpp services/caisse_support.h BD)
tarmelon_test(test_caisse_concurrence services/caisse_concurrence_test.cpp services/caisse_support.h BD)
