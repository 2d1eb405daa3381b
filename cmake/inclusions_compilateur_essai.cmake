# Plants, in a scratch copy of a small tree (tests/support/includes_compilateur), the routes by which a file of core/ can reach a
# screen's header without naming it in a plain directive (a macro, a directive continued on the
# next line, a comment inside the directive, an absolute path), and a Qt module that core/ does
# not link by its absolute path; compiles each file through the build's launcher
# (cmake/inclusions_compilateur.py) with the real compiler, and checks that every planted file
# is refused naming what it reached, a folder of services/ or core/ under the one above
# refused too, and the clean file compiled.
#   cmake -DCOMPILATEUR=<c++> -DPYTHON=<python3> -DQT=<Qt's include root> -DSCRATCH=<folder>
#         -P cmake/inclusions_compilateur_essai.cmake
foreach(v COMPILATEUR PYTHON QT SCRATCH)
  if(NOT ${v})
    message(FATAL_ERROR "${v} manquant")
  endif()
endforeach()
set(outils ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(arbre "${CMAKE_CURRENT_LIST_DIR}/../tests/support/includes_compilateur" ABSOLUTE)
include(${outils}/ordre_etages_services.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${arbre}/app DESTINATION ${SCRATCH})
set(ecran "${SCRATCH}/app/screens/shared/texte.h")
file(WRITE ${SCRATCH}/app/core/par_macro.cpp
  "#define ECRAN \"../screens/shared/texte.h\"\n#include ECRAN\nint par_macro() { return texte(); }\n")
file(WRITE ${SCRATCH}/app/core/par_suite.cpp
  "#include \\\n  \"../screens/shared/texte.h\"\nint par_suite() { return texte(); }\n")
file(WRITE ${SCRATCH}/app/core/par_commentaire.cpp
  "#/**/include \"../screens/shared/texte.h\"\nint par_commentaire() { return texte(); }\n")
file(WRITE ${SCRATCH}/app/core/par_chemin_absolu.cpp
  "#include \"${ecran}\"\nint par_chemin_absolu() { return texte(); }\n")
file(WRITE ${SCRATCH}/app/core/qt_absolu.cpp
  "#include \"${QT}/QtWidgets/qtwidgetsglobal.h\"\nint qt_absolu() { return 0; }\n")

set(etages core models)
foreach(etage ${tarmelon_etages_services})
  list(APPEND etages "\"services/${etage}\"")
endforeach()
string(REPLACE ";" ", " etages "${etages}")
string(REPLACE "core, models" "\"core\", \"models\"" etages "${etages}")
file(WRITE ${SCRATCH}/regles.json "{
  \"sources\": \"${SCRATCH}\", \"build\": \"${SCRATCH}/build\",
  \"etages\": [${etages}], \"build_vus\": [], \"qt\": \"${QT}\", \"qt_vus\": [\"QtCore\"]
}\n")
file(MAKE_DIRECTORY ${SCRATCH}/build)

# <file> <expected: 0 compiled, else a regular expression of the refusal>
set(cas
  "services/vente/propre.cpp|0"
  "core/par_macro.cpp|app/screens/shared/texte\\.h \\(hors des couches"
  "core/par_suite.cpp|app/screens/shared/texte\\.h \\(hors des couches"
  "core/par_commentaire.cpp|app/screens/shared/texte\\.h \\(hors des couches"
  "core/par_chemin_absolu.cpp|app/screens/shared/texte\\.h \\(hors des couches"
  "core/qt_absolu.cpp|QtWidgets/qtwidgetsglobal\\.h \\(module Qt QtWidgets non lié"
  "services/caisse/monte.cpp|app/services/vente/vente\\.h \\(services/vente au-dessus de services/caisse\\)"
  "core/sous_modele.cpp|app/models/modele\\.h \\(models au-dessus de core\\)")
set(ecarts)
foreach(c ${cas})
  string(REPLACE "|" ";" c "${c}")
  list(GET c 0 fichier)
  list(GET c 1 attendu)
  string(MAKE_C_IDENTIFIER "${fichier}" nom)
  execute_process(
    COMMAND ${PYTHON} -S ${outils}/inclusions_compilateur.py ${SCRATCH}/regles.json --
      ${COMPILATEUR} -std=c++20 -isystem ${QT} -isystem ${QT}/QtCore -I${SCRATCH}/app
      -MD -MT ${nom}.o -MF ${nom}.o.d -o ${nom}.o -c ${SCRATCH}/app/${fichier}
    WORKING_DIRECTORY ${SCRATCH}/build
    RESULT_VARIABLE statut ERROR_VARIABLE erreurs OUTPUT_VARIABLE sortie)
  if(attendu STREQUAL "0")
    if(NOT statut EQUAL 0 OR NOT EXISTS ${SCRATCH}/build/${nom}.o)
      list(APPEND ecarts "${fichier} : refusé (${statut}) : ${erreurs}")
    endif()
  elseif(statut EQUAL 0 OR NOT erreurs MATCHES "${attendu}" OR EXISTS ${SCRATCH}/build/${nom}.o)
    list(APPEND ecarts "${fichier} : statut ${statut}, attendu « ${attendu} » et l’objet retiré : ${erreurs}")
  else()
    string(REGEX MATCH "\n    [^\n]*" refus "${erreurs}")
    string(STRIP "${refus}" refus)
    message(STATUS "${fichier} refusé : ${refus}")
  endif()
endforeach()
if(ecarts)
  string(REPLACE ";" "\n" ecarts "${ecarts}")
  message(FATAL_ERROR "Inclusions mal jugées :\n${ecarts}")
endif()
message(STATUS "Chaque route refusée, le fichier propre compilé.")
