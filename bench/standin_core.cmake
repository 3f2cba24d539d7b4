# The stand-in core's vertex path, called as the plug-in calls it
# (bench/standin_core_bench.cpp).
if(TARGET Pandrel)
  add_executable(standin_core_bench ${CMAKE_CURRENT_LIST_DIR}/standin_core_bench.cpp)
  target_link_libraries(standin_core_bench PRIVATE pdgpx_flags benchmark::benchmark
      ${CMAKE_DL_LIBS})
  target_compile_definitions(standin_core_bench PRIVATE
      PDGPX_STANDIN_CORE="$<TARGET_FILE:Pandrel>")
  add_dependencies(standin_core_bench Pandrel)
endif()
