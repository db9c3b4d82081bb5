# Small engine routines: "%S" fill, local file times, pinyin initials.
add_library(zelvo_routines STATIC ${CMAKE_CURRENT_LIST_DIR}/EngineRoutines.cpp)
target_include_directories(zelvo_routines PUBLIC ${CMAKE_SOURCE_DIR}/client)
target_link_libraries(zelvo_routines PUBLIC zelvo_calltext zelvo_context vk_dataset Qt6::Core)
