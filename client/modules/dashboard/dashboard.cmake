# The business dashboard, drawn with Qt Charts.
add_library(zelvo_dashboard STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ChartText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PieSlices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UFormChart.h
  ${CMAKE_CURRENT_LIST_DIR}/UFormChart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormChartLoad.cpp
)
zelvo_include_root(zelvo_dashboard)
target_link_libraries(zelvo_dashboard PUBLIC zelvo_shell zelvo_classdefs vk_dataset vk_forms Qt6::Widgets Qt6::Charts)
