# Session, lock-out, rights and navigation groups.
tarmelon_test(test_droits core/droits_test.cpp)
tarmelon_test(test_nav_group core/nav_group_test.cpp)
tarmelon_test(test_auth_service services/auth_service_test.cpp BD)
