# Tests of the stand-in host's side: the DXF/SVG writers (unit tests), and
# the gpx-import command natively and under Wine, with its results read back
# by other programs (ezdxf, GDAL, xmllint) and its error cases.

if(NOT TARGET standin_export)
  return()
endif()

# A plug-in look-alike that lacks PdPlug_Import, which the host must refuse.
add_library(pdgpx_partial SHARED ${CMAKE_CURRENT_LIST_DIR}/../standin/partial_plugin.cpp)
target_link_libraries(pdgpx_partial PRIVATE pdgpx_flags)
if(WIN32)
  target_sources(pdgpx_partial PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../standin/partial_plugin.rc)
  set_target_properties(pdgpx_partial PROPERTIES PREFIX "")
  target_link_options(pdgpx_partial PRIVATE -Wl,--kill-at)
endif()

# A plug-in look-alike that draws what its input lists, through the core it
# is given: coordinates no GPX file gives, a file written while it is read.
add_library(pdgpx_scripted SHARED ${CMAKE_CURRENT_LIST_DIR}/../standin/scripted_plugin.cpp
    ${PROJECT_SOURCE_DIR}/platform/dynlib.cpp)
target_link_libraries(pdgpx_scripted PRIVATE pdgpx_flags pdgpx_text16 ${CMAKE_DL_LIBS})
if(WIN32)
  target_sources(pdgpx_scripted PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../standin/partial_plugin.rc)
  set_target_properties(pdgpx_scripted PROPERTIES PREFIX "")
  target_link_options(pdgpx_scripted PRIVATE -Wl,--kill-at)
endif()

# Under Wine: the host's Windows file handling (the temporary's exclusive
# creation, wildcards, file identity, the places of outputs).
if(WIN32)
  add_executable(host_files_wine_test ${CMAKE_CURRENT_LIST_DIR}/../wine/host_files_wine_test.cpp
      ${PROJECT_SOURCE_DIR}/standin/host/wildcards.cpp
      ${PROJECT_SOURCE_DIR}/standin/host/file_identity.cpp
      ${PROJECT_SOURCE_DIR}/standin/host/files.cpp)
  target_link_libraries(host_files_wine_test PRIVATE standin_export pdgpx_flags)
  target_link_options(host_files_wine_test PRIVATE -municode)
endif()
pdgpx_add_wine_test(NAME standin.host_files COMMAND host_files_wine_test.exe)

if(WIN32)
  return()
endif()

add_executable(standin_export_test ${CMAKE_CURRENT_LIST_DIR}/../standin/export_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../standin/simplify_test.cpp)
target_link_libraries(standin_export_test PRIVATE standin_export GTest::gtest GTest::gtest_main)
pdgpx_add_sanitize_test(NAME standin_export_test COMMAND standin_export_test)
add_executable(standin_temporary_file_test ${CMAKE_CURRENT_LIST_DIR}/../standin/temporary_file_test.cpp)
target_link_libraries(standin_temporary_file_test PRIVATE standin_export GTest::gtest GTest::gtest_main)
pdgpx_add_sanitize_test(NAME standin_temporary_file_test COMMAND standin_temporary_file_test)
add_executable(standin_host_names_test ${CMAKE_CURRENT_LIST_DIR}/../standin/host_names_test.cpp
    ${PROJECT_SOURCE_DIR}/standin/host/shown_name.cpp ${PROJECT_SOURCE_DIR}/standin/host/file_identity.cpp
    ${PROJECT_SOURCE_DIR}/standin/host/files.cpp ${PROJECT_SOURCE_DIR}/standin/host/wildcards.cpp)
target_link_libraries(standin_host_names_test PRIVATE pdgpx_flags pdgpx_text16 GTest::gtest
    GTest::gtest_main)
pdgpx_add_sanitize_test(NAME standin_host_names_test COMMAND standin_host_names_test)
if(TARGET Pandrel)
  add_executable(standin_host_figures_test ${CMAKE_CURRENT_LIST_DIR}/../standin/host_figures_test.cpp
      ${PROJECT_SOURCE_DIR}/standin/host/connection.cpp ${PROJECT_SOURCE_DIR}/standin/host/library.cpp
      ${PROJECT_SOURCE_DIR}/standin/host/shown_name.cpp)
  target_link_libraries(standin_host_figures_test PRIVATE pdgpx_flags pdgpx_text16 ${CMAKE_DL_LIBS}
      GTest::gtest GTest::gtest_main)
  target_compile_definitions(standin_host_figures_test PRIVATE
      PDGPX_STANDIN_CORE_PATH=u"$<TARGET_FILE:Pandrel>")
  add_dependencies(standin_host_figures_test Pandrel)
endif()
if(PDGPX_SANITIZE)
  return()
endif()
include(GoogleTest)
gtest_discover_tests(standin_export_test TEST_PREFIX standin. DISCOVERY_TIMEOUT 60)
gtest_discover_tests(standin_temporary_file_test TEST_PREFIX standin. DISCOVERY_TIMEOUT 60)
gtest_discover_tests(standin_host_names_test TEST_PREFIX standin. DISCOVERY_TIMEOUT 60)
if(TARGET standin_host_figures_test)
  gtest_discover_tests(standin_host_figures_test TEST_PREFIX standin. DISCOVERY_TIMEOUT 60)
endif()

# Debian's python3, which has ezdxf, before any other on the path.
find_program(PDGPX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PDGPX_SYSTEM_PYTHON python3)

set(standin_scripts ${CMAKE_CURRENT_LIST_DIR}/../standin)
set(standin_work ${CMAKE_CURRENT_BINARY_DIR}/standin)
set(corpus ${PDGPX_CORPUS})
# The project's own files, which every clone has: our example and labels of
# every length and script (labels.gpx).
set(standin_own_files
    ${PROJECT_SOURCE_DIR}/examples/example.gpx ${CMAKE_CURRENT_LIST_DIR}/../standin/labels.gpx)
# Files of the corpus read back by ezdxf and GDAL: waypoints with non-ASCII
# names (Latin, Cyrillic), CDATA, many segments on one line, no elevations,
# bad numbers, negative elevations, a one-point segment, an empty file.
set(standin_readback_files
    ${corpus}/jenetics__jpx__Austria.gpx
    ${corpus}/GPSBabel__gpsbabel__spb_metro_norm_ru_gpi.gpx
    ${corpus}/GPSBabel__gpsbabel__grapheme.gpx
    ${corpus}/placemark__togeojson__blue_hills.gpx
    ${corpus}/dougfales__gpx__big.gpx
    ${corpus}/georust__gpx__mousehole_to_paul.gpx
    ${corpus}/georust__gpx__garmin_with_extensions.gpx
    ${corpus}/twpayne__go-gpx__mystic_basin_trail.gpx
    ${corpus}/placemark__togeojson__bad.gpx
    ${corpus}/GPSBabel__gpsbabel__NegElev_tpo.gpx
    ${corpus}/placemark__togeojson__unique_trkpt.gpx
    ${corpus}/GPSBabel__gpsbabel__empty.gpx
    ${corpus}/tkrajina__gpxpy__unicode_with_bom_noencoding.gpx)
file(GLOB corpus_files ${corpus}/*.gpx)

# pdgpx_add_corpus_test(<name> <command>...): the test of the corpus's files,
# or, without the corpus, a test of that name reported as skipped.
function(pdgpx_add_corpus_test name)
  if(PDGPX_HAVE_CORPUS)
    add_test(NAME ${name} COMMAND ${ARGN})
  else()
    pdgpx_add_corpus_skip(${name})
  endif()
endfunction()

add_test(NAME standin.host_errors
    COMMAND ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/host_errors.py
        --bin ${PROJECT_BINARY_DIR}/bin --work ${standin_work}/errors)
add_test(NAME standin.readback
    COMMAND ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/check_readback.py
        --host ${PROJECT_BINARY_DIR}/bin/gpx-import --work ${standin_work}/readback
        ${standin_own_files})
pdgpx_add_corpus_test(standin.readback.corpus
    ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/check_readback.py
        --host ${PROJECT_BINARY_DIR}/bin/gpx-import --work ${standin_work}/readback-corpus
        ${standin_readback_files})
# Every picture inside its view box, its labels apart.
add_test(NAME standin.svg_in_view
    COMMAND ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/svg_in_view.py
        --host ${PROJECT_BINARY_DIR}/bin/gpx-import --work ${standin_work}/svg_in_view
        ${standin_own_files})
pdgpx_add_corpus_test(standin.svg_in_view.corpus
    ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/svg_in_view.py
        --host ${PROJECT_BINARY_DIR}/bin/gpx-import --work ${standin_work}/svg_in_view-corpus
        ${corpus_files})
set_tests_properties(standin.host_errors standin.readback standin.readback.corpus
    standin.svg_in_view standin.svg_in_view.corpus PROPERTIES TIMEOUT 600)

# The same error cases with the host, plug-in and core built with
# AddressSanitizer and UBSan: bad input never makes any of them misbehave.
if(PDGPX_HAVE_SANITIZE)
  add_test(NAME san.standin_host_errors
      COMMAND ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/host_errors.py
          --bin ${PDGPX_SAN_DIR}/bin --work ${standin_work}/errors-san --sanitized)
  set_tests_properties(san.standin_host_errors PROPERTIES TIMEOUT 900
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

if(PDGPX_HAVE_WIN32)
  add_test(NAME wine.standin_host_errors
      COMMAND ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/host_errors.py
          --bin ${PDGPX_WIN32_DIR}/bin --wine ${PDGPX_WINE_RUN} --work ${standin_work}/errors-wine)
  # The project's own files, and every file of the corpus (the malformed
  # ones fail alike). SVGs and DXF text must be byte for byte identical
  # (--ulps 0): the projection's sine, cosine and tangent are its own, the
  # same bits on every platform.
  set(same_drawing ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/same_drawing.py
      --native ${PROJECT_BINARY_DIR}/bin/gpx-import
      --windows ${PDGPX_WIN32_DIR}/bin/gpx-import.exe --wine ${PDGPX_WINE_RUN} --ulps 0)
  add_test(NAME wine.standin_same_drawing
      COMMAND ${same_drawing} --work ${standin_work}/same ${standin_own_files})
  pdgpx_add_corpus_test(wine.standin_same_drawing.corpus
      ${same_drawing} --work ${standin_work}/same-corpus ${corpus_files})
  set_tests_properties(wine.standin_host_errors wine.standin_same_drawing
      wine.standin_same_drawing.corpus PROPERTIES
      FIXTURES_REQUIRED wine ENVIRONMENT WINEPREFIX=${PDGPX_WINEPREFIX} TIMEOUT 1200)
endif()
