target_sources(frachead_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/guarded_bench.cpp)
target_link_libraries(frachead_bench PRIVATE frachead_guarded)
# The interleaved exact kernel, when built, is measured beside the reference.
if(TARGET frachead_lanes)
  target_link_libraries(frachead_bench PRIVATE frachead_lanes)
  target_compile_definitions(frachead_bench PRIVATE FRACHEAD_HAVE_LANES)
endif()
