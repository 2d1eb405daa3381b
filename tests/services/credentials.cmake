# Credentials vault: the secure store, the back-up copy and the installer's file.
tarmelon_test(test_credentials services/credentials_service_test.cpp core/secrets/stockage_secrets_test.cpp)
tarmelon_test(test_credentials_bd services/credentials_bd_test.cpp BD)
