# The guarded vector double kernel, with the exact solver for doubtful points.
add_library(frachead_guarded STATIC ${CMAKE_CURRENT_SOURCE_DIR}/guarded_kernel.cpp)
target_include_directories(frachead_guarded PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(frachead_guarded PUBLIC frachead_newton)
