# Tests of the password hash and rule, the start-up and the login.
zelvo_add_test(test_password SOURCES ${CMAKE_CURRENT_LIST_DIR}/PasswordTest.cpp LIBS zelvo_password)
zelvo_add_test(test_startup_config SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupConfigTest.cpp LIBS zelvo_serverdialog)
