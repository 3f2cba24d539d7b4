# The stand-in core's save against writing the same bytes (bench/save_bench.cpp).
if(TARGET Pandrel)
  add_executable(save_bench ${CMAKE_CURRENT_LIST_DIR}/save_bench.cpp)
  target_link_libraries(save_bench PRIVATE pdgpx_flags pdgpx_text16 ${CMAKE_DL_LIBS})
  add_dependencies(save_bench Pandrel pdgpx)
endif()

# The writers' number text against std::to_chars (bench/decimal_bench.cpp).
if(TARGET standin_export)
  add_executable(decimal_bench ${CMAKE_CURRENT_LIST_DIR}/decimal_bench.cpp)
  target_link_libraries(decimal_bench PRIVATE standin_export benchmark::benchmark)
endif()

# The save's numbers one after another (bench/decimal_timing_win.cpp), the
# same program as the Windows tree's decimal_timing.exe.
if(TARGET standin_export)
  add_executable(decimal_timing ${CMAKE_CURRENT_LIST_DIR}/decimal_timing_win.cpp)
  target_link_libraries(decimal_timing PRIVATE standin_export)
endif()
