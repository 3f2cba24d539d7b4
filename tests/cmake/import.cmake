# The import's Windows timing host, run under Wine by bench/import_wine.sh
# (not a test: it times a large file).
if(WIN32)
  add_executable(import_timing ${PROJECT_SOURCE_DIR}/bench/import_timing_win.cpp)
  target_link_libraries(import_timing PRIVATE pdgpx_lib)
  target_link_options(import_timing PRIVATE -municode)
  add_dependencies(import_timing pdgpx)
  if(TARGET Pandrel)
    add_dependencies(import_timing Pandrel)
  endif()
endif()
