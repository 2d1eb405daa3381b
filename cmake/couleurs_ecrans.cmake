# Refuses a colour written in a screen: every colour of app/screens comes from the theme
# (screens/shared/app_theme.* and its roles, roles_theme.*, the files allowed to name colours), so that both themes
# reach every pixel. Looks for "#RGB", "#RRGGBB" and "#AARRGGBB", QColor(…) and qRgb(…) of
# numbers, a colour by its name (QColor("…"), QColor::fromString, QColorConstants, Qt's named
# colours such as Qt::white; Qt::transparent is no colour and passes), rgb()/rgba() and named
# colours in style sheets, and one theme's colour taken whatever the theme in force
# (AppTheme::light().primaire: the dark theme would show the light one's).
# Each one is listed as <file>:<line>: <the line>. Run by ctest over a whole checkout (test
# `ecrans_couleurs_du_theme`) and over a small tree (`ecrans_couleurs_du_theme_refus`):
#   cmake -DSOURCES=<checkout> -P cmake/couleurs_ecrans.cmake
if(NOT SOURCES)
  message(FATAL_ERROR "SOURCES : le dossier des sources")
endif()
get_filename_component(SOURCES "${SOURCES}" ABSOLUTE)
file(GLOB_RECURSE fichiers RELATIVE ${SOURCES} ${SOURCES}/app/screens/*.h ${SOURCES}/app/screens/*.cpp)
list(SORT fichiers)
list(FILTER fichiers EXCLUDE REGEX "^app/screens/shared/(app_theme|roles_theme)\\.(h|cpp)$")

set(h "[0-9A-Fa-f]")
set(fin "([^0-9A-Za-z_]|$)")
set(nomme "(white|black|red|green|blue|gray|grey|orange|yellow|purple|silver|navy|maroon|lime|cyan|magenta)")
set(motifs
  "(^|[^0-9A-Za-z_])#${h}${h}${h}${fin}"
  "(^|[^0-9A-Za-z_])#${h}${h}${h}${h}${h}${h}${fin}"
  "(^|[^0-9A-Za-z_])#${h}${h}${h}${h}${h}${h}${h}${h}${fin}"
  "QColor[ \t]*([A-Za-z_][A-Za-z0-9_]*[ \t]*)?[({][ \t]*(0x|[0-9]|\"|u\")"
  "QColor::from(Rgb|Rgba|RgbF|Hsl|Hsv|Cmyk)[A-Za-z]*[ \t]*\\([ \t]*[0-9]"
  "qRgba?[ \t]*\\([ \t]*[0-9]"
  "Qt::(white|black|red|green|blue|cyan|magenta|yellow|gray|darkRed|darkGreen|darkBlue|darkCyan|darkMagenta|darkYellow|darkGray|lightGray|color0|color1)${fin}"
  "rgba?[ \t]*\\([ \t]*[0-9%]"
  "QColorConstants::"
  "(QColor::fromString|setNamedColor|Qt::GlobalColor)[ \t]*\\("
  "AppTheme::(light|dark)[ \t]*\\([ \t]*\\)[ \t]*\\.[ \t]*[a-z]"
  "(color|background|border[a-z-]*|selection-[a-z-]*|stop[ \t]*:[ \t]*[0-9.]+)[ \t]*:[^;\"{}]*[ \t:]${nomme}([ \t;\"}]|$)"
  "\"${nomme}\"")
# Whether `texte` holds one of them (one expression each: CMake's are limited in groups).
function(colore texte resultat)
  foreach(m IN LISTS motifs)
    if(texte MATCHES "${m}")
      set(${resultat} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${resultat} FALSE PARENT_SCOPE)
endfunction()

set(refus "")
set(nombre 0)
foreach(fichier ${fichiers})
  file(READ ${SOURCES}/${fichier} contenu)
  colore("${contenu}" trouve)
  if(NOT trouve)
    continue()
  endif()
  # One element a line: the list's own separators and brackets kept out of the text.
  string(REPLACE "\\" "/" contenu "${contenu}")
  string(REPLACE ";" "<pv>" contenu "${contenu}")
  string(REPLACE "[" "<co>" contenu "${contenu}")
  string(REPLACE "]" "<cf>" contenu "${contenu}")
  string(REPLACE "\n" ";" lignes "${contenu}")
  set(numero 0)
  foreach(ligne IN LISTS lignes)
    math(EXPR numero "${numero} + 1")
    string(REPLACE "<pv>" ";" ligne "${ligne}")
    string(REPLACE "<co>" "[" ligne "${ligne}")
    string(REPLACE "<cf>" "]" ligne "${ligne}")
    colore("${ligne}" trouve)
    if(trouve)
      string(STRIP "${ligne}" ligne)
      string(APPEND refus "\n  ${fichier}:${numero}: ${ligne}")
      math(EXPR nombre "${nombre} + 1")
    endif()
  endforeach()
endforeach()
if(nombre GREATER 0)
  message(FATAL_ERROR "Couleurs écrites dans un écran : ${nombre}${refus}\n"
    "Prendre la couleur dans le thème (screens/shared/app_theme.h) : un rôle existant, ou un rôle "
    "nouveau avec sa valeur claire et sa valeur sombre.")
endif()
