# Dialogs keep the size they open at unless they hold a list; under Xvfb and openbox (skipped
# when they are not installed) the frame drawn under them has no resize handle.
tarmelon_tests(test_ecrans screens/shared/taille_dialogues_test.cpp)
add_test(NAME dialogues_sous_gestionnaire_fenetres
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../../support/sous_gestionnaire_fenetres.sh
          $<TARGET_FILE:test_ecrans> --gtest_filter=TailleDialogues.*)
set_tests_properties(dialogues_sous_gestionnaire_fenetres PROPERTIES LABELS unitaire TIMEOUT 240 SKIP_RETURN_CODE 77)
