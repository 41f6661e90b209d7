frachead_test(rgbprocs_test ${CMAKE_CURRENT_SOURCE_DIR}/rgbprocs_test.cpp)
target_link_libraries(rgbprocs_test PRIVATE rgbprocs)
