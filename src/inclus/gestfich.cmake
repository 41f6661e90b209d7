# The image job manager: job files, pixel stores, status screen.
add_library(gestfich STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/gestfich_files.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gestfich_prepare.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gestfich_screen.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gestfich_stores.cpp
)
target_include_directories(gestfich PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(gestfich PUBLIC frachead_platform)
