# TCP client: connections, the line protocol, keep-alive and the message
# connection, on standalone Asio with four I/O threads.
function(zelvo_define_tcp)
  add_library(zelvo_tcp STATIC
    ${CMAKE_SOURCE_DIR}/client/connection/UnitTCPClient.cpp
    ${CMAKE_SOURCE_DIR}/client/connection/TCPProtocol.cpp
  )
  target_include_directories(zelvo_tcp PUBLIC ${CMAKE_SOURCE_DIR}/client)
  target_compile_definitions(zelvo_tcp PUBLIC ASIO_STANDALONE)
  target_link_libraries(zelvo_tcp PUBLIC zelvo_wire zelvo_progress zelvo_context vk_forms vk_text Qt6::Core Threads::Threads)
endfunction()
# The proxy fragment builds on this target once its own sources are in; until
# then the target is defined after that fragment has looked for it.
set(_zelvo_proxy_ready TRUE)
foreach(part UnitServer UnitServerData UnitServerBill UnitServerFiles)
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/${part}.cpp)
    set(_zelvo_proxy_ready FALSE)
  endif()
endforeach()
if(_zelvo_proxy_ready)
  zelvo_define_tcp()
else()
  cmake_language(DEFER CALL zelvo_define_tcp)
endif()
