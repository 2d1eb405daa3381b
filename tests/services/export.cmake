# The value rules of the CSV reports and the quoting of a line.
tarmelon_tests(test_services services/export_regles_test.cpp)
