# Sarnet: the shared library that holds the hand-over globals, so that the
# client, the preview and module packages see one copy of them in a process,
# and the registry through which the client finds a package's forms by name.
add_library(Sarnet SHARED ${CMAKE_CURRENT_LIST_DIR}/UnitPub.cpp ${CMAKE_CURRENT_LIST_DIR}/FormClasses.cpp)
set_target_properties(Sarnet PROPERTIES OUTPUT_NAME Sarnet PREFIX "" CXX_VISIBILITY_PRESET hidden)
target_compile_definitions(Sarnet PRIVATE SARNET_BUILD)
zelvo_include_root(Sarnet)
target_link_libraries(Sarnet PUBLIC zelvo_serverapi Qt6::Core vk_dataset)
