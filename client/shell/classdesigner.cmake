# The class designer and its exchange files.
add_library(zelvo_classexchange STATIC ${CMAKE_CURRENT_LIST_DIR}/ClassExchange.cpp)
zelvo_include_root(zelvo_classexchange)
target_link_libraries(zelvo_classexchange PUBLIC vk_dataset Qt6::Core)

add_library(zelvo_classdesigner STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UFEditClass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UFEditClassPublish.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UFEditClassRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UFEditClassPages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UFEditClassBatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UFEditClassCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UFEditClassFont.cpp
)
zelvo_include_root(zelvo_classdesigner)
set_target_properties(zelvo_classdesigner PROPERTIES AUTOMOC ON)
target_link_libraries(zelvo_classdesigner PUBLIC zelvo_classexchange zelvo_metadata zelvo_classdefs zelvo_serverapi
                      zelvo_runtime zelvo_context zelvo_common vk_grid vk_forms vk_dataset Qt6::Widgets)
