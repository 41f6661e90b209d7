# The colour routines: plane coordinates to colours and paths through the
# colour triangle, in exact x87 arithmetic.
add_library(rgbprocs STATIC ${CMAKE_CURRENT_SOURCE_DIR}/rgbprocs.cpp)
target_include_directories(rgbprocs PUBLIC ${PROJECT_SOURCE_DIR}/src)
