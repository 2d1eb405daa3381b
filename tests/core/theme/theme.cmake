# The two themes applied to the widgets: the disabled look of every kind of button.
tarmelon_tests(test_ecrans core/theme/app_theme_test.cpp)
