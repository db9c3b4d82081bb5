# TCP client tests: handlers fed directly, the client against an in-process
# appserver, and the fault relay that cuts connections at random.
if(TARGET zelvo_tcp AND TARGET zelvo_test_support)
  zelvo_add_test(test_tcp_lines
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TcpLineTest.cpp
    LIBS zelvo_tcp)
  zelvo_add_test(test_tcp_client
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TcpClientTest.cpp
    LIBS zelvo_tcp zelvo_test_support)
  zelvo_add_test(test_tcp_faults
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TcpFaultTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TcpResumeTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/CuttingRelay.cpp
    LIBS zelvo_tcp zelvo_test_support)
endif()
