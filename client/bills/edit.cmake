# The record-edit window, part of the bill window library: it shares the field
# scripts and formulas, and the bill window opens it for special modification.
target_sources(zelvo_bills PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/UEdit.h
  ${CMAKE_CURRENT_LIST_DIR}/UEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UEditSave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UEditScripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UEditKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UEditPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditRecordSave.h
  ${CMAKE_CURRENT_LIST_DIR}/UBillSpecialModify.cpp
)
target_link_libraries(zelvo_bills PUBLIC zelvo_editbuild zelvo_routines)
