# The grid display settings dialog, shared by the list windows and the bill window.
add_library(zelvo_display_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UDisplaySeting.h
  ${CMAKE_CURRENT_LIST_DIR}/UDisplaySeting.cpp
)
zelvo_include_root(zelvo_display_settings)
target_link_libraries(zelvo_display_settings PUBLIC zelvo_colour_rules zelvo_common vk_grid vk_dataset vk_forms Qt6::Widgets)
