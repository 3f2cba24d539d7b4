# The SVG picture's thinning of tracks against a plain Douglas-Peucker.
if(TARGET standin_export)
  add_executable(svg_thinning_bench ${CMAKE_CURRENT_LIST_DIR}/svg_thinning_bench.cpp)
  target_link_libraries(svg_thinning_bench PRIVATE standin_export benchmark::benchmark)
endif()
