# The MRP run window, its requirement run, and the bill window's "运行MRP" actions.
target_sources(zelvo_bills PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MrpCalc.h
  ${CMAKE_CURRENT_LIST_DIR}/MrpCalc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MrpArrayRun.h
  ${CMAKE_CURRENT_LIST_DIR}/MrpArrayRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MrpArrayRows.h
  ${CMAKE_CURRENT_LIST_DIR}/MrpArrayRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MrpArrayResults.h
  ${CMAKE_CURRENT_LIST_DIR}/MrpArrayResults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MrpRunValues.h
  ${CMAKE_CURRENT_LIST_DIR}/MrpRules.h
  ${CMAKE_CURRENT_LIST_DIR}/MrpRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MrpTree.h
  ${CMAKE_CURRENT_LIST_DIR}/MrpTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UMrp.h
  ${CMAKE_CURRENT_LIST_DIR}/UMrp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UMrpExpot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UMrpSave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UMrpDefaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UMrpFormulas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UBillMrp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UBillMrpToBill.cpp
  # The grid side of formula runs, shared with the bill window's formulas.
  ${CMAKE_CURRENT_LIST_DIR}/FormulaGrids.h
  ${CMAKE_CURRENT_LIST_DIR}/FormulaGrids.cpp
)
