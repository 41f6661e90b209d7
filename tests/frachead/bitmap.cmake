frachead_test(bitmap_test
  ${CMAKE_CURRENT_SOURCE_DIR}/extrude_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tile_bitmap_test.cpp
)
target_link_libraries(bitmap_test PRIVATE frachead_bitmap)
