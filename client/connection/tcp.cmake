# TCP client: connections, the line protocol, keep-alive and the message
# connection, on standalone Asio with four I/O threads.
add_library(zelvo_tcp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UnitTCPClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TCPProtocol.cpp
)
zelvo_include_root(zelvo_tcp)
target_compile_definitions(zelvo_tcp PUBLIC ASIO_STANDALONE)
target_link_libraries(zelvo_tcp PUBLIC zelvo_protocol zelvo_common zelvo_progress zelvo_context vk_forms vk_text Qt6::Core Threads::Threads)
