# Tests of the password rule, the start-up and the login.
zelvo_add_test(test_password_rule SOURCES ${CMAKE_CURRENT_LIST_DIR}/PasswordRuleTest.cpp LIBS zelvo_password)
zelvo_add_test(test_startup_config SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupConfigTest.cpp LIBS zelvo_serverdialog)
if(TARGET zelvo_startup AND TARGET zelvo_test_support)
  zelvo_add_test(test_login
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoginFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/LoginTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/PasswordChangeTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StartupTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/LoginWaitTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ServerOutageTest.cpp
    LIBS zelvo_startup zelvo_test_support)
  target_include_directories(test_login PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endif()
