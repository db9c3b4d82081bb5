# Wire codec and packet compression (shared with the reference server, so no
# widgets here), and the progress window with the message-pumping wait.
add_library(zelvo_wire STATIC
  ${CMAKE_CURRENT_LIST_DIR}/XorHex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZLibPro.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WireFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VarPacket.cpp
)
target_include_directories(zelvo_wire PUBLIC ${CMAKE_SOURCE_DIR}/client)
target_link_libraries(zelvo_wire PUBLIC Qt6::Core vk_text vk_dataset ZLIB::ZLIB)
