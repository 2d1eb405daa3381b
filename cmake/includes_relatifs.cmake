# Refuses an include whose path climbs with "..", in app/ and host/ (run by ctest, test
# `couches_includes_relatifs`): such a path is found from the including file's own folder, or
# through the links of a layer's include root, and so reaches a layer above that the root
# hides. Each one is listed with its file and line; includes name the path from app/
# ("screens/shared/texte_brut.h").
#   cmake -DSOURCES=<checkout> -P cmake/includes_relatifs.cmake
if(NOT SOURCES)
  message(FATAL_ERROR "SOURCES : le dossier des sources")
endif()
file(GLOB_RECURSE fichiers RELATIVE ${SOURCES}
  ${SOURCES}/app/*.h ${SOURCES}/app/*.cpp ${SOURCES}/app/*.h.in
  ${SOURCES}/host/*.h ${SOURCES}/host/*.cpp)
set(refus)
foreach(fichier ${fichiers})
  file(STRINGS ${SOURCES}/${fichier} lignes REGEX "^[ \t]*#[ \t]*include")
  foreach(ligne ${lignes})
    if(ligne MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]")
      set(chemin "${CMAKE_MATCH_1}")
      if(chemin MATCHES "(^|/)\\.\\.(/|$)")
        string(STRIP "${ligne}" ligne)
        list(APPEND refus "${fichier} : ${ligne}")
      endif()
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
