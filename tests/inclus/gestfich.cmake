frachead_test(gestfich_test
  ${CMAKE_CURRENT_SOURCE_DIR}/gestfich_files_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gestfich_screen_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gestfich_stores_test.cpp
)
target_link_libraries(gestfich_test PRIVATE gestfich)
