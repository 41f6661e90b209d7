frachead_test(lanes_test ${CMAKE_CURRENT_SOURCE_DIR}/lanes_test.cpp)
target_link_libraries(lanes_test PRIVATE frachead_lanes frachead_driver)
