# Clients, suppliers and products imported from files: rows, skips, errors, a server lost
# mid-import, and a products import whose commit got no answer retried with its token
# (the commits are held on the whole server, hence the exclusive program).
tarmelon_tests(test_bd_exclusif services/donnees/import_service_test.cpp services/base/jetons_support.h services/vente/ventes_support.h
  EXCLUSIF)
