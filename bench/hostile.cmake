# Time and peak memory of the hostile fixtures' imports, at growing sizes,
# through PdPlug_Import and the stand-in core.
if(TARGET Pandrel)
  add_executable(hostile_bench ${CMAKE_CURRENT_LIST_DIR}/hostile_bench.cpp)
  target_link_libraries(hostile_bench PRIVATE pdgpx_lib benchmark::benchmark)
  target_compile_definitions(hostile_bench PRIVATE PDGPX_HOSTILE_CORE="$<TARGET_FILE:Pandrel>")
  add_dependencies(hostile_bench Pandrel)
endif()
