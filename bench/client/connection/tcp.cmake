# A 10 MB reply through the TCP client and appserver beside a plain loopback copy.
if(TARGET zelvo_tcp AND TARGET appserver_net)
  add_executable(bench_tcp_reply ${CMAKE_CURRENT_LIST_DIR}/TcpReplyBench.cpp)
  target_link_libraries(bench_tcp_reply PRIVATE zelvo_tcp appserver_net bench_peer benchmark::benchmark)
endif()
