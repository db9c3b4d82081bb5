# Start-up, login and password: the address and name helpers and the password
# rule (no widgets; the proxy links them), the start-up and login forms, and the
# connect-and-login procedure of the program.
add_library(zelvo_startconfig STATIC ${CMAKE_CURRENT_LIST_DIR}/StartupConfig.cpp)
zelvo_include_root(zelvo_startconfig)
target_link_libraries(zelvo_startconfig PUBLIC zelvo_protocol Qt6::Core)

add_library(zelvo_password STATIC ${CMAKE_CURRENT_LIST_DIR}/PasswordRule.cpp)
zelvo_include_root(zelvo_password)
target_link_libraries(zelvo_password PUBLIC Qt6::Core vk_text)

# The server dialog.
add_library(zelvo_serverdialog STATIC ${CMAKE_CURRENT_LIST_DIR}/UServerSeting.cpp)
zelvo_include_root(zelvo_serverdialog)
target_link_libraries(zelvo_serverdialog PUBLIC zelvo_common zelvo_startconfig vk_forms Qt6::Widgets)

# The login and password-change windows; they reach the server through IKQW only.
if(TARGET zelvo_context AND TARGET zelvo_protocol AND EXISTS ${CMAKE_SOURCE_DIR}/platform/dataset/Packet.h)
  add_library(zelvo_login STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Urilologin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UPasswordChange.cpp
  )
  zelvo_include_root(zelvo_login)
  target_link_libraries(zelvo_login PUBLIC zelvo_common zelvo_serverapi zelvo_serverdialog zelvo_password zelvo_context zelvo_protocol zelvo_progress
                        vk_forms vk_dataset Qt6::Widgets)
endif()

# The connect-and-login procedure. Sarnet (print/) is defined later in the
# tree; CMake resolves it then.
if(TARGET zelvo_login AND TARGET zelvo_proxy)
  add_library(zelvo_startup STATIC ${CMAKE_CURRENT_LIST_DIR}/UStartup.cpp ${CMAKE_CURRENT_LIST_DIR}/ClientSession.cpp)
  zelvo_include_root(zelvo_startup)
  target_link_libraries(zelvo_startup PUBLIC zelvo_login zelvo_proxy Sarnet)
endif()
