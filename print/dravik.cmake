# Dravik: the report template design tool, and the client's hand-over that starts it.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/dravik ${CMAKE_CURRENT_BINARY_DIR}/dravik)
