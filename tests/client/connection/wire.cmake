# Tests of the local-file routines and of the progress window and wait.
zelvo_add_test(test_wire_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WireFilesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FileTimesTest.cpp
  LIBS zelvo_files)
zelvo_add_test(test_wire_progress SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgressTest.cpp LIBS zelvo_progress)
zelvo_add_test(test_progress_gate SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgressGateTest.cpp LIBS zelvo_progress)
