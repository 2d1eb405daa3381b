# Refuses an include that runs up between the folders of app/services: the areas stand one
# above another in the order of cmake/ordre_etages_services.cmake (docs/ARCHITECTURE.md, Layout), and a file includes
# ("services/<area>/…") only its own area and those below it. An area that is not listed
# is refused too, so that a new folder takes its floor there. Each include that runs up is
# listed as <file>:<line>: <the line> (<area> under <area>). Run by ctest over a whole
# checkout (test `couches_etages_services`) and over a small tree
# (`couches_etages_services_refus`):
#   cmake -DSOURCES=<checkout> -P cmake/etages_services.cmake
include(${CMAKE_CURRENT_LIST_DIR}/numero_ligne.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ordre_etages_services.cmake)
set(etages ${tarmelon_etages_services})

if(NOT SOURCES)
  message(FATAL_ERROR "SOURCES : le dossier des sources")
endif()
get_filename_component(SOURCES "${SOURCES}" ABSOLUTE)
file(GLOB_RECURSE fichiers RELATIVE ${SOURCES}
  ${SOURCES}/app/services/*.h ${SOURCES}/app/services/*.cpp ${SOURCES}/app/services/*.h.in)
list(SORT fichiers)
set(directive "^[ \t]*#[ \t]*(include|include_next|import)[ \t]*[<\"]services/([^/>\"]+)/")
set(refus)
foreach(fichier ${fichiers})
  string(REGEX REPLACE "^app/services/([^/]+)/.*" "\\1" dossier "${fichier}")
  list(FIND etages "${dossier}" etage)
  if(etage EQUAL -1)
    list(APPEND refus "${fichier}: dossier « ${dossier} » absent de l’ordre des étages")
    continue()
  endif()
  file(STRINGS ${SOURCES}/${fichier} lignes REGEX "^[ \t]*#[ \t]*(include|include_next|import)[ \t]*[<\"]services/")
  set(contenu)
  foreach(ligne ${lignes})
    if(NOT ligne MATCHES "${directive}")
      continue()
    endif()
    set(inclus "${CMAKE_MATCH_2}")
    list(FIND etages "${inclus}" etageInclus)
    if(etageInclus GREATER etage OR etageInclus EQUAL -1)
      tarmelon_numero_ligne("${SOURCES}/${fichier}" "${ligne}" numero)
      string(STRIP "${ligne}" ligne)
      list(APPEND refus "${fichier}:${numero}: ${ligne} (${dossier} sous ${inclus})")
    endif()
  endforeach()
endforeach()
if(refus)
  list(LENGTH refus nombre)
  string(REPLACE ";" "\n  " liste "${refus}")
  string(REPLACE ";" " ← " ordre "${etages}")
  message(FATAL_ERROR "Includes qui montent d’un dossier des services à un autre : ${nombre}\n  ${liste}\n"
    "Les dossiers de services/, du bas vers le haut : ${ordre}. "
    "Un fichier n'inclut que son dossier et ceux du dessous.")
endif()
