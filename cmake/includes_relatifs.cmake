# Refuses an include whose path climbs with "..", in app/ and host/: such a path is found from
# the including file's own folder, or through the links of a layer's include root, and so
# reaches a layer above that the root hides. #include, #include_next and #import alike. Each one
# is listed as <file>:<line>: <the line>; includes name the path from app/
# ("screens/shared/texte_brut.h").
# Run by the build over each layer's files (tarmelon_verifier_includes, app/CMakeLists.txt), so
# that such an include fails the build itself, and by ctest over a whole checkout (tests
# `couches_includes_relatifs` and `couches_includes_relatifs_refus`):
#   cmake -DSOURCES=<checkout> -P cmake/includes_relatifs.cmake
#   cmake -DLISTE=<file naming one source a line> [-DTEMOIN=<file touched when clean>] -P …
if(LISTE)
  file(STRINGS ${LISTE} fichiers)
  set(base "")
elseif(SOURCES)
  file(GLOB_RECURSE fichiers RELATIVE ${SOURCES}
    ${SOURCES}/app/*.h ${SOURCES}/app/*.cpp ${SOURCES}/app/*.h.in
    ${SOURCES}/host/*.h ${SOURCES}/host/*.cpp)
  list(SORT fichiers)
  set(base "${SOURCES}/")
else()
  message(FATAL_ERROR "SOURCES : le dossier des sources, ou LISTE : le fichier qui nomme les sources")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/numero_ligne.cmake)
set(directive "^[ \t]*#[ \t]*(include|include_next|import)[ \t]*[<\"]([^>\"]*)[>\"]")
set(refus)
foreach(fichier ${fichiers})
  file(STRINGS ${base}${fichier} lignes REGEX "^[ \t]*#[ \t]*(include|import)")
  set(contenu)
  foreach(ligne ${lignes})
    if(ligne MATCHES "${directive}" AND CMAKE_MATCH_2 MATCHES "(^|/)\\.\\.(/|$)")
      tarmelon_numero_ligne("${base}${fichier}" "${ligne}" numero)
      string(STRIP "${ligne}" ligne)
      list(APPEND refus "${fichier}:${numero}: ${ligne}")
    endif()
  endforeach()
endforeach()
if(refus)
  list(LENGTH refus nombre)
  string(REPLACE ";" "\n  " liste "${refus}")
  message(FATAL_ERROR "Includes dont le chemin remonte d’un dossier : ${nombre}\n  ${liste}\n"
    "Nommer le fichier depuis app/ (core/…, services/…, screens/…) : "
    "une couche n'inclut que la sienne et celles du dessous.")
endif()
if(TEMOIN)
  file(TOUCH ${TEMOIN})
endif()
