frachead_test(guarded_test ${CMAKE_CURRENT_SOURCE_DIR}/guarded_test.cpp)
target_link_libraries(guarded_test PRIVATE frachead_guarded frachead_driver Threads::Threads)
