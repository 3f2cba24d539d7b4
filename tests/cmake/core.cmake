# The core binding's and the stand-in core's tests.

set(PDSI_CORE_LIBRARIES
    Pandrel PdCoreNoFirst PdCoreNo134 PdCoreNoLast PdCoreNoStrAddDrwNew)

if(TARGET unit_tests)
  # The unit tests load the stand-in cores from their own folder.
  target_compile_definitions(unit_tests PRIVATE
      PDSI_CORE_DIR="$<TARGET_FILE_DIR:Pandrel>")
  add_dependencies(unit_tests ${PDSI_CORE_LIBRARIES})
endif()

# Under Wine: the real plug-in with the stand-in cores, each scenario in a
# process of its own (the plug-in's state is process-wide). The programs call
# the plug-in through the stdcall caller of tests/wine.
set(PDSI_WINE_SCENARIOS
    no-library refused-library
    missing-first missing-134 missing-last missing-stradd-drwnew
    interface-1 file-missing file-refused
    two-imports named-core records misaligned-stack reading-rules walk-rules)

if(WIN32)
  # The projection's own sources give the walk-rules scenario the positions
  # it expects; the records' spelling comes from the stand-in core's own.
  add_executable(core_wine_test ${PROJECT_SOURCE_DIR}/tests/wine/core_wine_test.cpp
      ${PROJECT_SOURCE_DIR}/tests/wine/plugin_host_support.cpp
      ${PROJECT_SOURCE_DIR}/gpx/utm.cpp ${PROJECT_SOURCE_DIR}/gpx/trig.cpp)
  target_link_libraries(core_wine_test PRIVATE pdgpx_flags stdcall_call standin_record_text)
  target_link_options(core_wine_test PRIVATE -municode)
  add_dependencies(core_wine_test pdgpx ${PDSI_CORE_LIBRARIES})
endif()
foreach(scenario IN LISTS PDSI_WINE_SCENARIOS)
  pdgpx_add_wine_test(NAME core.${scenario} COMMAND core_wine_test.exe ${scenario})
endforeach()

# The differential test: the corpus imported by the native build and by the
# Windows build under Wine must give the same records. core_import_trace is
# built in both trees; the comparing driver runs in the native tree.
if(NOT PDGPX_SANITIZE AND NOT CMAKE_CROSSCOMPILING OR WIN32)
  add_executable(core_import_trace ${PROJECT_SOURCE_DIR}/tests/wine/core_import_trace.cpp)
  target_link_libraries(core_import_trace PRIVATE pdgpx_reference)
  if(WIN32)
    target_link_options(core_import_trace PRIVATE -municode)
  endif()
  add_dependencies(core_import_trace pdgpx Pandrel)
endif()
if(NOT WIN32 AND NOT PDGPX_SANITIZE AND PDGPX_HAVE_WIN32)
  add_executable(core_differential ${PROJECT_SOURCE_DIR}/tests/wine/core_differential.cpp)
  target_link_libraries(core_differential PRIVATE pdgpx_flags)
  add_dependencies(core_differential core_import_trace)
  if(PDGPX_HAVE_CORPUS)
    add_test(NAME wine.core.differential
        COMMAND core_differential $<TARGET_FILE_DIR:core_import_trace> ${PDGPX_WIN32_DIR}/bin
                ${PDGPX_WINE_RUN} ${PDGPX_CORPUS})
    set_tests_properties(wine.core.differential PROPERTIES FIXTURES_REQUIRED wine
        ENVIRONMENT WINEPREFIX=${PDGPX_WINEPREFIX} TIMEOUT 900)
  else()
    pdgpx_add_corpus_skip(wine.core.differential)
  endif()
endif()

# The two ways to import against each other, natively and through pdgpx.dll
# under Wine: the same records of core calls, byte for byte.
if(NOT WIN32 AND NOT PDGPX_SANITIZE AND PDGPX_HAVE_WIN32)
  add_executable(stream_differential ${PROJECT_SOURCE_DIR}/tests/wine/stream_differential.cpp)
  target_link_libraries(stream_differential PRIVATE pdgpx_flags)
  add_dependencies(stream_differential core_import_trace)
  # The project's own hostile seeds, and the corpus in a test of its own.
  add_test(NAME wine.stream.differential
      COMMAND stream_differential $<TARGET_FILE_DIR:core_import_trace> ${PDGPX_WIN32_DIR}/bin
              ${PDGPX_WINE_RUN} ${CMAKE_BINARY_DIR}/stream-differential
              ${PROJECT_SOURCE_DIR}/tests/hostile/seeds)
  set(stream_tests wine.stream.differential)
  if(PDGPX_HAVE_CORPUS)
    add_test(NAME wine.stream.differential.corpus
        COMMAND stream_differential $<TARGET_FILE_DIR:core_import_trace> ${PDGPX_WIN32_DIR}/bin
                ${PDGPX_WINE_RUN} ${CMAKE_BINARY_DIR}/stream-differential-corpus ${PDGPX_CORPUS})
    list(APPEND stream_tests wine.stream.differential.corpus)
  else()
    pdgpx_add_corpus_skip(wine.stream.differential.corpus)
  endif()
  set_tests_properties(${stream_tests} PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT WINEPREFIX=${PDGPX_WINEPREFIX} TIMEOUT 900)
endif()
