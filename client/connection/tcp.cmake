# TCP client: connections, the line protocol, keep-alive and the message
# connection, on standalone Asio with four I/O threads.
add_library(zelvo_tcp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UnitTCPClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TCPProtocol.cpp
)
target_include_directories(zelvo_tcp PUBLIC ${CMAKE_SOURCE_DIR}/client)
target_compile_definitions(zelvo_tcp PUBLIC ASIO_STANDALONE)
target_link_libraries(zelvo_tcp PUBLIC zelvo_wire zelvo_progress zelvo_context vk_forms vk_text Qt6::Core Threads::Threads)
