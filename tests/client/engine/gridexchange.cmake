zelvo_add_test(test_grid_exchange SOURCES ${CMAKE_CURRENT_LIST_DIR}/GridExchangeTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ImportFormatsTest.cpp LIBS zelvo_grid_exchange)
