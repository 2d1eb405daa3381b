# Session, lock-out, rights and navigation groups.
tarmelon_tests(test_core core/droits_test.cpp)
tarmelon_tests(test_core core/nav_group_test.cpp)
tarmelon_tests(test_bd_socle services/base/auth_service_test.cpp BD)
