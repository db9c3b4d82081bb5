# A big query through proxy and appserver beside the SQLite library.
if(TARGET zelvo_proxy AND TARGET zelvo_test_support AND TARGET appserver_calls)
  add_executable(bench_proxy_query ${CMAKE_CURRENT_LIST_DIR}/ProxyBench.cpp)
  target_link_libraries(bench_proxy_query PRIVATE zelvo_proxy zelvo_test_support appserver_calls appserver_tsql
                        vk_dataset bench_peer benchmark::benchmark)
endif()
