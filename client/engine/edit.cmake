# The record-edit window builder and the ID-card reading of that window.
if(TARGET zelvo_billbuild)
  add_library(zelvo_editbuild STATIC
    ${CMAKE_CURRENT_LIST_DIR}/EditForm.h
    ${CMAKE_CURRENT_LIST_DIR}/InitEditForm.h
    ${CMAKE_CURRENT_LIST_DIR}/InitEditForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CvrLibrary.h
    ${CMAKE_CURRENT_LIST_DIR}/CvrLibrary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IdCardRead.h
    ${CMAKE_CURRENT_LIST_DIR}/IdCardRead.cpp
  )
  zelvo_include_root(zelvo_editbuild)
  target_link_libraries(zelvo_editbuild PUBLIC zelvo_billbuild zelvo_runtime vk_grid vk_dataset vk_text
                        Qt6::Widgets ${CMAKE_DL_LIBS})
endif()
