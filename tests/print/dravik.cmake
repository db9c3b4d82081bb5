# The design tool driven in-process (its own copy of the globals, no Sarnet), and the client's
# design hand-over.
find_package(Qt6 REQUIRED COMPONENTS Test)
zelvo_add_test(test_dravik SOURCES ${CMAKE_CURRENT_LIST_DIR}/DravikTest.cpp LIBS dravik_core Qt6::Test)
add_dependencies(test_dravik Dravik)
