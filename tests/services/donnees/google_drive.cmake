# The off-site backup against a loopback fake of Google's token and Drive endpoints.
tarmelon_tests(test_bd_socle services/donnees/google_drive_backup_test.cpp support/google_factice.h BD)
