# Restore of a dump file and the catch-up migrations (creates and drops accounts: alone).
tarmelon_tests(test_bd_exclusif services/donnees/restauration_test.cpp services/donnees/restauration_interrompue_test.cpp
  services/donnees/restauration_attente_test.cpp services/donnees/restauration_schema_test.cpp
  services/donnees/restauration_support.h support/compte_acteur.h support/processus_enfant.h EXCLUSIF)
# A manual dump taken while four stations sell, then restored (creates and drops accounts: alone).
tarmelon_tests(test_bd_exclusif services/donnees/sauvegarde_ventes_test.cpp services/vente/ventes_support.h support/compte_acteur.h
  EXCLUSIF)
