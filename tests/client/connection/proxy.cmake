# Tests of the server proxy against an in-process appserver with its call set.
if(TARGET zelvo_proxy AND TARGET zelvo_test_support AND TARGET appserver_calls)
  zelvo_add_test(test_proxy
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/ProxyDataTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/ProxyBillTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/ProxyFilesTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/ProxyConcurrencyTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/ProxyWaitWakeTest.cpp
    LIBS zelvo_proxy zelvo_test_support appserver_calls appserver_tsql)
endif()
