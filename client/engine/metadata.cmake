# Module metadata through the server proxy: lookups with the proxy's
# table-name cache, the action log, and publishing over the proxy.
if(TARGET zelvo_proxy)
  add_library(zelvo_metadata STATIC
    ${CMAKE_CURRENT_LIST_DIR}/MetadataLookups.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProxyDefinitionServer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RequiredFieldMessage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BillKeyCondition.cpp
    # definition answers kept per server, forgotten with the table names
    ${CMAKE_CURRENT_LIST_DIR}/DefinitionMemo.cpp
  )
  zelvo_include_root(zelvo_metadata)
  target_link_libraries(zelvo_metadata PUBLIC zelvo_classdefs zelvo_proxy zelvo_serverapi zelvo_protocol zelvo_context vk_dataset Qt6::Core)
endif()
