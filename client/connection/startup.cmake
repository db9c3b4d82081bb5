# Start-up, login and password: the password hash (no widgets; the reference
# server links it too), the start-up and login forms, and the program Zelvo.
add_library(zelvo_password STATIC ${CMAKE_CURRENT_LIST_DIR}/Password.cpp)
target_include_directories(zelvo_password PUBLIC ${CMAKE_SOURCE_DIR}/client)
target_link_libraries(zelvo_password PUBLIC Qt6::Core vk_text OpenSSL::Crypto)
