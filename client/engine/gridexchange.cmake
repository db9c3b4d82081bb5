# The exports and imports of a data grid: file dialogs, message boxes, the progress line and the
# desktop's program for the written workbook.
add_library(zelvo_grid_exchange STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GridProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GridExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenFilePath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GridImportActions.cpp
  # the application's formats: import layouts of text files, two-level bill workbooks
  ${CMAKE_CURRENT_LIST_DIR}/ImportLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BillSheetImport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkbookReadAside.cpp
)
zelvo_include_root(zelvo_grid_exchange)
target_link_libraries(zelvo_grid_exchange PUBLIC zelvo_colour_rules vk_exchange vk_grid vk_forms zelvo_common Qt6::Widgets)
