# Dravik: the report template design tool.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/dravik ${CMAKE_CURRENT_BINARY_DIR}/dravik)
