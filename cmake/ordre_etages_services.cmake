# The folders of app/services, bottom first (docs/ARCHITECTURE.md, Layout): a file includes its
# own folder and those below it. Read by the build (each compilation's included files,
# cmake/inclusions_compilateur.py) and by the test couches_etages_services (its text). A new
# folder takes its floor here.
set(tarmelon_etages_services
  lien_tablette base caisse clients fournisseurs stock vente peripheriques donnees statistiques
  base_locale reseau_tablette)
