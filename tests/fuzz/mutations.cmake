# The readers of the imports under seeded mutations, with the address and undefined-behaviour
# sanitizers: a small program of their own files only, never a second build of the application.
set(TARMELON_RACINE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../..)
add_executable(mutations_lecteurs ${CMAKE_CURRENT_LIST_DIR}/mutations_lecteurs.cpp
  ${TARMELON_RACINE_SOURCES}/app/core/utils/lecteur_csv.cpp
  ${TARMELON_RACINE_SOURCES}/app/core/utils/lecteur_xlsx.cpp)
target_include_directories(mutations_lecteurs PRIVATE ${TARMELON_RACINE_SOURCES}/app ${TARMELON_RACINE_SOURCES}/tests)
set(tarmelon_sanitiseurs -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_compile_options(mutations_lecteurs PRIVATE ${tarmelon_sanitiseurs})
target_link_options(mutations_lecteurs PRIVATE ${tarmelon_sanitiseurs})
target_link_libraries(mutations_lecteurs PRIVATE Qt6::Core QuaZip::QuaZip)
add_test(NAME mutations_lecteurs COMMAND mutations_lecteurs --graine 20261215 --tours 2000)
# Sanitized like the programs of TARMELON_SANITISEURS, so their time limit: some ten seconds
# alone, close to a minute on a loaded machine.
set_tests_properties(mutations_lecteurs PROPERTIES LABELS unitaire TIMEOUT 180)
