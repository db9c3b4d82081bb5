zelvo_add_test(test_routines SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoutinesTest.cpp LIBS zelvo_routines zelvo_test_fakes)
