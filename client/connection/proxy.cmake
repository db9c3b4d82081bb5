# Server proxy: the login-context globals, the call-text grammar (shared with
# the application server) and TKQW with its IKQW interface.
add_library(zelvo_context STATIC ${CMAKE_CURRENT_LIST_DIR}/LoginContext.cpp)
target_include_directories(zelvo_context PUBLIC ${CMAKE_SOURCE_DIR}/client)
target_link_libraries(zelvo_context PUBLIC Qt6::Core)

add_library(zelvo_calltext STATIC ${CMAKE_CURRENT_LIST_DIR}/CallText.cpp)
target_include_directories(zelvo_calltext PUBLIC ${CMAKE_SOURCE_DIR}/client)
target_link_libraries(zelvo_calltext PUBLIC Qt6::Core vk_text)

# The proxy, over the TCP client and the wait pieces.
if(TARGET zelvo_tcp AND TARGET zelvo_progress)
  add_library(zelvo_proxy STATIC
    ${CMAKE_CURRENT_LIST_DIR}/UnitServer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnitServerData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnitServerBill.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnitServerFiles.cpp
  )
  target_include_directories(zelvo_proxy PUBLIC ${CMAKE_SOURCE_DIR}/client)
  # zelvo_routines (file times) and zelvo_login (address split, password
  # rule) are defined by later fragments; CMake resolves them at generation.
  target_link_libraries(zelvo_proxy PUBLIC zelvo_context zelvo_calltext zelvo_wire zelvo_tcp zelvo_progress
                        zelvo_routines zelvo_login vk_dataset vk_forms Qt6::Core)
endif()
