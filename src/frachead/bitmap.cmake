# The contour filter and the tile bitmap writer.
add_library(frachead_bitmap STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/extrude.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tile_bitmap.cpp
)
target_include_directories(frachead_bitmap PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(frachead_bitmap PUBLIC frachead_platform)
