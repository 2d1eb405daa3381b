# The program's window.
tarmelon_test(test_fenetre_hote host/fenetre_hote_test.cpp)
target_link_libraries(test_fenetre_hote PRIVATE tarmelon_host)
