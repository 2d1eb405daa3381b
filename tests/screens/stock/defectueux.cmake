# The history of the defective withdrawals, without a server.
tarmelon_tests(test_ecrans screens/stock/defectueux_tab_test.cpp)
