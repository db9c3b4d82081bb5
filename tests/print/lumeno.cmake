# The preview package and the print hand-over: the package loaded by file name
# and its form made by class name, the data contract of packets and pipelines,
# the text rules of a print, and the demo's bills printed against the in-process
# appserver.
if(TARGET Lumeno AND TARGET zelvo_print AND TARGET zelvo_metadata AND TARGET zelvo_test_support)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  zelvo_add_test(test_lumeno
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrintTextsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PreviewDataTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/LumenoFormTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PrintHandOverTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/PrintedPagesTest.cpp
    LIBS zelvo_print lumeno_data vk_report_viewer zelvo_metadata zelvo_test_support appserver_calls appserver_tsql
         Qt6::Test Qt6::PrintSupport)
  target_compile_definitions(test_lumeno PRIVATE BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  target_include_directories(test_lumeno PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/client/engine)
  add_dependencies(test_lumeno Lumeno)
endif()
