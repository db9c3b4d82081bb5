zelvo_add_test(test_classexchange SOURCES ${CMAKE_CURRENT_LIST_DIR}/ClassExchangeTest.cpp LIBS zelvo_classexchange)
if(TARGET vk_grid AND TARGET zelvo_test_support)
  zelvo_add_test(test_classdesigner SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesignerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DesignerOverDataTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DesignerPublishTest.cpp
    LIBS zelvo_classdesigner zelvo_test_support appserver_calls appserver_tsql Qt6::Test)
  target_include_directories(test_classdesigner PRIVATE ${CMAKE_SOURCE_DIR}/tests/client/engine)
endif()
