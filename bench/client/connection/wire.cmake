# Codec throughput beside memcpy.
add_executable(bench_wire_codec ${CMAKE_CURRENT_LIST_DIR}/CodecBench.cpp)
target_link_libraries(bench_wire_codec PRIVATE zelvo_wire benchmark::benchmark)
