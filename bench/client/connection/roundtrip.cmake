# One small call's round trip through the proxy, the TCP client and the appserver.
if(TARGET zelvo_proxy AND TARGET zelvo_test_support)
  add_executable(bench_round_trip ${CMAKE_CURRENT_LIST_DIR}/RoundTripBench.cpp)
  target_link_libraries(bench_round_trip PRIVATE zelvo_proxy zelvo_test_support bench_peer benchmark::benchmark
                        Qt6::Widgets)
endif()
