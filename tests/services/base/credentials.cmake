# Credentials vault: the secure store, the back-up copy and the installer's file.
tarmelon_tests(test_services services/base/credentials_service_test.cpp core/secrets/stockage_secrets_test.cpp)
tarmelon_tests(test_bd_socle services/base/credentials_bd_test.cpp BD)
