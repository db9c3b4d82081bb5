# Cell colour rules: evaluated by the grids' painting and by the exports.
add_library(zelvo_colour_rules STATIC ${CMAKE_CURRENT_LIST_DIR}/ColourRules.cpp)
zelvo_include_root(zelvo_colour_rules)
target_link_libraries(zelvo_colour_rules PUBLIC vk_dataset Qt6::Gui)
