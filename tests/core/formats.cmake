# Formatters of amounts, phones and dates, amounts at the centime and the country table.
tarmelon_tests(test_core core/formatters_test.cpp
  core/formateurs_saisie_test.cpp
  core/montant_test.cpp
  core/pays_afrique_test.cpp)
# Password hashes and the password rules.
tarmelon_tests(test_core core/mot_de_passe_test.cpp)
# The test support's watch of the GUI thread.
tarmelon_tests(test_core support/surveillance_gui_test.cpp)
# How screens reach a service: the work's failure apart from a fault of the screen's handlers.
tarmelon_tests(test_core core/tache_test.cpp)
