# Shared widgets: document previews, the print and save dialogs, the list printing.
tarmelon_tests(test_ecrans screens/shared/apercus_documents_test.cpp screens/shared/impression_support.h)
tarmelon_tests(test_ecrans screens/shared/impression_liste_test.cpp screens/shared/impression_support.h)
# A dialog over its window, which stays live under the veil.
tarmelon_tests(test_ecrans screens/shared/dialogue_voile_test.cpp screens/shared/impression_support.h)
# The operation token of a screen's write across attempts.
tarmelon_tests(test_ecrans screens/shared/tentative_ecriture_test.cpp)
# The date field: its empty state and its calendar.
tarmelon_tests(test_ecrans screens/shared/champ_date_test.cpp)
# The page of a list screen: its views by state, its newest load only, its period fields.
tarmelon_tests(test_ecrans screens/shared/page_liste_test.cpp)
# A list whose load failed: one state for every list, apart from its empty text.
tarmelon_tests(test_ecrans screens/shared/echec_chargement_test.cpp)
# The two themes applied to the widgets: the disabled look of every kind of button.
tarmelon_tests(test_ecrans screens/shared/app_theme_test.cpp)
# What the screens open (snack bars, dialogs, menus) read in both themes; the contrast checker
# reports what is planted under the ratio.
tarmelon_tests(test_ecrans screens/shared/contraste_test.cpp screens/couleurs_sombres.h)
# The input formatters attached to line edits, and the dialog width.
tarmelon_tests(test_core screens/shared/formateur_saisie_test.cpp screens/shared/responsive_test.cpp)
# A refused save: its first refused field brought into view and given the focus.
tarmelon_tests(test_ecrans screens/shared/refus_formulaire_test.cpp)
# A cell of a table cut with "…": its whole text as its tooltip.
tarmelon_tests(test_ecrans screens/shared/cellules_coupees_test.cpp)
# The drawn glyphs: each one drawn, no two alike.
tarmelon_tests(test_ecrans screens/shared/glyphe_test.cpp)
# The push button that stands its icon above its text.
tarmelon_tests(test_ecrans screens/shared/bouton_icone_dessus_test.cpp)
