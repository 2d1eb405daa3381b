# The restore accounts of the off-site backup and the update of this PC's data from one of
# them (the loopback fake of Google, a restore into a database of the test server), and the
# time limits of the upload. A restore makes the whole server read-only while it runs: alone.
tarmelon_tests(test_bd_exclusif services/google_drive_restauration_test.cpp support/compte_acteur.h EXCLUSIF)
