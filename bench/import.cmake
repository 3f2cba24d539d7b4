# The import's speed beside libexpat's bare parse of the same file.
find_package(EXPAT REQUIRED)
add_executable(import_bench ${CMAKE_CURRENT_LIST_DIR}/import_bench.cpp)
target_link_libraries(import_bench PRIVATE pdgpx_reference benchmark::benchmark EXPAT::EXPAT ${CMAKE_DL_LIBS})
# The generated input goes into the build tree, not the working folder.
target_compile_definitions(import_bench PRIVATE PDGPX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PDGPX_BENCH_GPX_DEFAULT="${CMAKE_BINARY_DIR}/bench/import-bench-1m.gpx")
if(TARGET Pandrel)
  target_compile_definitions(import_bench PRIVATE
      PDGPX_STANDIN_CORE_DIR="$<TARGET_FILE_DIR:Pandrel>")
  add_dependencies(import_bench Pandrel)
endif()

# The plug-in's own peak memory and time for one import (bench/import_scaling.sh).
add_executable(import_memory ${CMAKE_CURRENT_LIST_DIR}/import_memory.cpp)
target_link_libraries(import_memory PRIVATE pdgpx_reference EXPAT::EXPAT ${CMAKE_DL_LIBS})
