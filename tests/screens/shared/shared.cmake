# Shared widgets: document previews, the print and save dialogs, the list printing.
tarmelon_test(test_apercus_documents screens/shared/apercus_documents_test.cpp screens/shared/impression_support.h)
tarmelon_test(test_impression_liste screens/shared/impression_liste_test.cpp screens/shared/impression_support.h)
foreach(t test_apercus_documents test_impression_liste)
  target_compile_definitions(${t} PRIVATE TARMELON_CAPTURES="${CMAKE_BINARY_DIR}/captures")
  target_link_libraries(${t} PRIVATE Qt6::Pdf)
endforeach()
