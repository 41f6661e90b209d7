# Every tile of every poster size, guarded kernel against exact kernel: `make verify`.
add_executable(frachead_verify ${CMAKE_CURRENT_SOURCE_DIR}/verify_kernels.cpp)
target_link_libraries(frachead_verify PRIVATE frachead_guarded frachead_lanes frachead_driver Threads::Threads)
