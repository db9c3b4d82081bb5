# Lumeno: the print preview package. The client loads "Lumeno.so" by file name
# and creates its form "TFprint" through the form registry of Sarnet.
# lumeno_data is the data contract of the packets and the templates' pipelines.
add_library(lumeno_data STATIC ${CMAKE_CURRENT_LIST_DIR}/lumeno/PreviewData.cpp)
zelvo_include_root(lumeno_data)
target_link_libraries(lumeno_data PUBLIC vk_report vk_dataset Qt6::Core)

add_library(Lumeno MODULE
  ${CMAKE_CURRENT_LIST_DIR}/lumeno/Uprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lumeno/LumenoPackage.cpp
)
set_target_properties(Lumeno PROPERTIES OUTPUT_NAME Lumeno PREFIX "" CXX_VISIBILITY_PRESET hidden
                                        VISIBILITY_INLINES_HIDDEN ON)
# The engine's static libraries stay private to the package, so it never binds to
# another copy of them in the process.
target_link_options(Lumeno PRIVATE "LINKER:--exclude-libs,ALL")
target_link_libraries(Lumeno PRIVATE Sarnet lumeno_data vk_report_designer vk_report_viewer vk_forms Qt6::Widgets Qt6::PrintSupport)
