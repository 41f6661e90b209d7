# The exact solver on interleaved lanes: x87 arithmetic as in newton.cpp.
add_library(frachead_lanes STATIC ${CMAKE_CURRENT_SOURCE_DIR}/newton_lanes.cpp)
target_include_directories(frachead_lanes PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(frachead_lanes PUBLIC frachead_newton)
