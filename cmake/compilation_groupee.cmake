# Grouped build (TARMELON_COMPILATION_GROUPEE=ON, the CI's choice): the files of the library and
# of each test program are compiled in groups of up to eight, each group as one file that
# includes its members, so that Qt's headers and their inline code are compiled once a group.
# scripts/groupes_compilation.py chooses the groups: files whose private names could meet stay
# apart. The usual build
# (OFF) compiles every file alone, so a file that leans on another's includes still fails there.
option(TARMELON_COMPILATION_GROUPEE "Compiler les fichiers par groupes (compilation unitaire)" OFF)
find_package(Python3 COMPONENTS Interpreter)
# The interpreter itself, not a version manager's shim in front of it (a shell script that
# costs up to a second a run on a busy PC): the groups are made at each configure, in one run,
# and the layers' include check runs at each compilation (app/CMakeLists.txt).
if(Python3_Interpreter_FOUND AND NOT tarmelon_python)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
    OUTPUT_VARIABLE tarmelon_python OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT tarmelon_python)
    set(tarmelon_python ${Python3_EXECUTABLE})
  endif()
endif()

# tarmelon_grouper(cible): the target's C++ files, as they stand now, are grouped at the end of
# the configure (tarmelon_grouper_cibles, called once by the top CMakeLists.txt): one run of the
# script for every target, each target's files grouped apart (an interpreter's start a target
# cost more than the grouping of some of them).
function(tarmelon_grouper cible)
  if(NOT TARMELON_COMPILATION_GROUPEE)
    return()
  endif()
  if(NOT Python3_Interpreter_FOUND)
    message(WARNING "python3 absent : ${cible} est compilé fichier par fichier")
    return()
  endif()
  get_target_property(sources ${cible} SOURCES)
  get_target_property(dossier ${cible} SOURCE_DIR)
  set(fichiers)
  foreach(source ${sources})
    if(source MATCHES "\\.cpp$")
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${dossier}/${source}")
      endif()
      list(APPEND fichiers "${source}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TARMELON_CIBLES_GROUPEES ${cible})
  set_property(GLOBAL PROPERTY TARMELON_GROUPES_${cible} "${fichiers}")
endfunction()

function(tarmelon_grouper_cibles)
  get_property(cibles GLOBAL PROPERTY TARMELON_CIBLES_GROUPEES)
  if(NOT cibles)
    return()
  endif()
  set(arguments)
  foreach(cible ${cibles})
    get_property(fichiers GLOBAL PROPERTY TARMELON_GROUPES_${cible})
    list(APPEND arguments --cible ${cible} ${fichiers})
  endforeach()
  # Without the site packages (-S): the script needs none, and they double the start.
  execute_process(
    COMMAND ${tarmelon_python} -S ${PROJECT_SOURCE_DIR}/scripts/groupes_compilation.py 8 ${arguments}
    OUTPUT_VARIABLE lignes RESULT_VARIABLE statut)
  if(NOT statut EQUAL 0)
    message(FATAL_ERROR "groupes_compilation.py a échoué (${cibles})")
  endif()
  string(REPLACE "\n" ";" lignes "${lignes}")
  foreach(ligne ${lignes})
    if(ligne MATCHES "^([^|]+)\\|(.+)\\|(groupe[0-9]+)$")
      set_source_files_properties("${CMAKE_MATCH_2}" TARGET_DIRECTORY ${CMAKE_MATCH_1}
        PROPERTIES UNITY_GROUP "${CMAKE_MATCH_1}_${CMAKE_MATCH_3}")
    endif()
  endforeach()
  foreach(cible ${cibles})
    set_target_properties(${cible} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # In a group every file is an included one, and GCC then warns of each class deriving from
    # a type of an anonymous namespace (a test of a file-private fixture), which is what such a
    # file means when compiled alone.
    target_compile_options(${cible} PRIVATE -Wno-subobject-linkage)
  endforeach()
endfunction()
