# Formatters of amounts, phones and dates, the country table and the dialog width.
tarmelon_test(test_formats
  core/formatters_test.cpp
  core/formateurs_saisie_test.cpp
  core/pays_afrique_test.cpp
  core/responsive_test.cpp)
