# A stand-in package linked against Sarnet, loaded at run time by the test, shows
# that the test program and the package share one copy of the globals.
add_library(sarnet_test_package MODULE ${CMAKE_CURRENT_LIST_DIR}/SarnetTestPackage.cpp)
target_link_libraries(sarnet_test_package PRIVATE Sarnet)
set_target_properties(sarnet_test_package PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
zelvo_add_test(test_sarnet SOURCES ${CMAKE_CURRENT_LIST_DIR}/UnitPubTest.cpp LIBS Sarnet zelvo_test_fakes)
target_compile_definitions(test_sarnet PRIVATE BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_sarnet sarnet_test_package)
