# The client's design hand-over: the data files written, the tool started with its command line,
# which the tool reads back. Here, below both the client and the tool.
add_library(vk_design_handover STATIC ${CMAKE_CURRENT_LIST_DIR}/DravikCommandLine.cpp ${CMAKE_CURRENT_LIST_DIR}/DesignHandOver.cpp)
zelvo_include_root(vk_design_handover)
target_link_libraries(vk_design_handover PUBLIC vk_report vk_dataset vk_forms Qt6::Core)
