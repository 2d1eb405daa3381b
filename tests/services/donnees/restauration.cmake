# Restore of a dump file and the catch-up migrations (creates and drops accounts: alone).
tarmelon_tests(test_bd_exclusif services/restauration_test.cpp services/restauration_interrompue_test.cpp
  services/restauration_support.h support/compte_acteur.h support/processus_enfant.h EXCLUSIF)
# A manual dump taken while four stations sell, then restored (creates and drops accounts: alone).
tarmelon_tests(test_bd_exclusif services/sauvegarde_ventes_test.cpp services/ventes_support.h support/compte_acteur.h
  EXCLUSIF)
