# Local files: whole-file reads and writes of downloads and uploads, and file
# times. Then the progress window with the message-pumping wait.
add_library(zelvo_files STATIC ${CMAKE_CURRENT_LIST_DIR}/WireFiles.cpp ${CMAKE_CURRENT_LIST_DIR}/FileTimes.cpp)
zelvo_include_root(zelvo_files)
target_link_libraries(zelvo_files PUBLIC zelvo_protocol vk_dataset Qt6::Core)

# Progress window, progress thread, wait display and the message-pumping wait.
add_library(zelvo_progress STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Delay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgressGate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerWait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerWaitWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitLood.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VKLondThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VKTCPThread.cpp
)
zelvo_include_root(zelvo_progress)
target_link_libraries(zelvo_progress PUBLIC zelvo_common Qt6::Core Qt6::Gui Qt6::Widgets vk_forms)
