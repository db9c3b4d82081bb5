# The bill window's builders, over the parts the bill window offers (BillForm.h).
if(TARGET zelvo_proxy)
  add_library(zelvo_billbuild STATIC
    ${CMAKE_CURRENT_LIST_DIR}/BillForm.h
    ${CMAKE_CURRENT_LIST_DIR}/BillFieldDef.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FieldKinds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillDataSource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillHeaderEditors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillHeaderBuilder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillDetailBuilder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillDetailColumns.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillLookups.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillStockLookups.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillParamPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillQuery.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillGridLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillActions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InitBillForm.cpp
  )
  zelvo_include_root(zelvo_billbuild)
  target_link_libraries(zelvo_billbuild PUBLIC zelvo_billsql zelvo_proxy zelvo_context zelvo_runtime zelvo_metadata Sarnet vk_calc vk_grid vk_dataset
                        vk_text Qt6::Widgets)
endif()
