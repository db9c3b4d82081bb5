# The MRP window builder, part of the bill builders (MrpForm.h is what it fills).
if(TARGET zelvo_billbuild)
  target_sources(zelvo_billbuild PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MrpForm.h
    ${CMAKE_CURRENT_LIST_DIR}/InitMRPForm.h
    ${CMAKE_CURRENT_LIST_DIR}/InitMRPForm.cpp
  )
endif()
