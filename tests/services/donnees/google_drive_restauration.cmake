# The restore accounts of the off-site backup and the update of this PC's data from one of
# them (the loopback fake of Google, a restore into a database of the test server), and the
# time limits of the upload. A restore makes accounts for its load and the whole server
# read-only for its swap: alone.
tarmelon_tests(test_bd_exclusif services/donnees/google_drive_restauration_test.cpp support/compte_acteur.h EXCLUSIF)
