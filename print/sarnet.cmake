# Sarnet: the shared library that holds the hand-over globals, so that the
# client, the preview and module packages see one copy of them in a process.
add_library(Sarnet SHARED ${CMAKE_CURRENT_LIST_DIR}/UnitPub.cpp)
set_target_properties(Sarnet PROPERTIES OUTPUT_NAME Sarnet PREFIX "" CXX_VISIBILITY_PRESET hidden)
target_compile_definitions(Sarnet PRIVATE SARNET_BUILD)
target_include_directories(Sarnet PUBLIC ${CMAKE_SOURCE_DIR}/print ${CMAKE_SOURCE_DIR}/client)
target_link_libraries(Sarnet PUBLIC Qt6::Core vk_dataset)
