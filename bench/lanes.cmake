target_sources(frachead_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/lanes_bench.cpp)
target_link_libraries(frachead_bench PRIVATE frachead_lanes)
