# Tests of the wire codec and of the progress window and wait.
zelvo_add_test(test_wire_codec
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CodecTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PacketTest.cpp
  LIBS zelvo_wire)
zelvo_add_test(test_wire_progress SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgressTest.cpp LIBS zelvo_progress)
