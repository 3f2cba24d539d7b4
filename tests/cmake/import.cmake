# The import's Windows timing host (bench/import_timing_win.cpp), which
# bench/import_wine.sh runs under Wine on a large file. Here it also checks,
# on a real file of the corpus, that the 32-bit plug-in imports through
# PdPlug_Import with the stand-in core, and the driver with fake core
# functions, making the polyline vertices the file holds (296: 8 segments,
# one of them empty).
if(WIN32)
  add_executable(import_timing ${PROJECT_SOURCE_DIR}/bench/import_timing_win.cpp)
  target_link_libraries(import_timing PRIVATE pdgpx_reference)
  target_link_options(import_timing PRIVATE -municode)
  add_dependencies(import_timing pdgpx)
  if(TARGET Pandrel)
    add_dependencies(import_timing Pandrel)
  endif()
endif()
set(import_sample ${PDGPX_CORPUS}/tkrajina__gpxpy__cerknicko-jezero.gpx)
if(PDGPX_HAVE_CORPUS)
  pdgpx_add_wine_test(NAME import.standin
      COMMAND import_timing.exe ${import_sample} 1 --vertices=296)
  pdgpx_add_wine_test(NAME import.driver
      COMMAND import_timing.exe ${import_sample} 1 --fake --vertices=296)
elseif(PDGPX_HAVE_WIN32)
  pdgpx_add_corpus_skip(wine.import.standin)
  pdgpx_add_corpus_skip(wine.import.driver)
endif()
# Its vertex path through the 32-bit stand-in core's exports: every vertex
# added and given its elevation, every polyline ended, no call counted as a
# misuse, over polylines of a thousand vertices.
pdgpx_add_wine_test(NAME import.vertex_path COMMAND import_timing.exe --vertex-path=1000 1)

# A file changed while it is read, under Wine through the Windows build's own
# file handles (tests/wine/changed_file_test.cpp).
if(WIN32)
  add_executable(changed_file_test ${PROJECT_SOURCE_DIR}/tests/wine/changed_file_test.cpp)
  target_link_libraries(changed_file_test PRIVATE pdgpx_reference standin_record_text)
  # GCC 12 at -O3 warns of an overlap inside std::string's assignment of a
  # literal (the call recorder's handle names); a known false positive.
  target_compile_options(changed_file_test PRIVATE -Wno-restrict)
endif()
pdgpx_add_wine_test(NAME import.changed_file COMMAND changed_file_test.exe)
