# The print hand-over: report texts, template fetch and upload, the data packets
# into the hand-over globals, and the preview package loaded by file name.
# Sarnet (print/) is defined later; CMake resolves it at generation.
if(TARGET zelvo_proxy AND TARGET vk_report)
  add_library(zelvo_print STATIC ${CMAKE_CURRENT_LIST_DIR}/PrintTexts.cpp ${CMAKE_CURRENT_LIST_DIR}/PrintHandOver.cpp)
  zelvo_include_root(zelvo_print)
  target_link_libraries(zelvo_print PUBLIC zelvo_routines zelvo_files zelvo_progress zelvo_context zelvo_common
                        zelvo_startconfig zelvo_protocol zelvo_serverapi Sarnet vk_report vk_forms vk_dataset Qt6::Widgets)
endif()
