# The XML reader's speed and memory beside libexpat's bare tokenising of the
# same file (libexpat is a dependency of this benchmark alone).
find_package(EXPAT REQUIRED)
add_executable(xml_bench ${CMAKE_CURRENT_LIST_DIR}/xml_bench.cpp)
target_link_libraries(xml_bench PRIVATE pdgpx_lib benchmark::benchmark EXPAT::EXPAT)
target_compile_definitions(xml_bench PRIVATE
    PDGPX_GEN_GPX="${PROJECT_SOURCE_DIR}/scripts/gen_gpx.py"
    PDGPX_BENCH_GPX_DEFAULT="${CMAKE_BINARY_DIR}/bench/xml-bench-1m.gpx")
