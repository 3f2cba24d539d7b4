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

if(WIN32)
  return()
endif()

add_executable(standin_export_test ${CMAKE_CURRENT_LIST_DIR}/../standin/export_test.cpp)
target_link_libraries(standin_export_test PRIVATE standin_export GTest::gtest GTest::gtest_main)
pdgpx_add_sanitize_test(NAME standin_export_test COMMAND standin_export_test)
if(PDGPX_SANITIZE)
  return()
endif()
include(GoogleTest)
gtest_discover_tests(standin_export_test TEST_PREFIX standin. DISCOVERY_TIMEOUT 60)

# Debian's python3, which has ezdxf, before any other on the path.
find_program(PDGPX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PDGPX_SYSTEM_PYTHON python3)

set(standin_scripts ${CMAKE_CURRENT_LIST_DIR}/../standin)
set(standin_work ${CMAKE_CURRENT_BINARY_DIR}/standin)
set(corpus ${PROJECT_SOURCE_DIR}/../shared/corpus)
# Files read back by ezdxf and GDAL: waypoints with non-ASCII names (Latin, Cyrillic),
# CDATA, many segments on one line, no elevations, bad numbers, negative
# elevations, a one-point segment, an empty file, our example, and labels
# of every length and script (labels.gpx).
set(standin_readback_files
    ${PROJECT_SOURCE_DIR}/examples/example.gpx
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
    ${corpus}/tkrajina__gpxpy__unicode_with_bom_noencoding.gpx
    ${CMAKE_CURRENT_LIST_DIR}/../standin/labels.gpx)

add_test(NAME standin.host_errors
    COMMAND ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/host_errors.py
        --bin ${PROJECT_BINARY_DIR}/bin --work ${standin_work}/errors)
add_test(NAME standin.readback
    COMMAND ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/check_readback.py
        --host ${PROJECT_BINARY_DIR}/bin/gpx-import --work ${standin_work}/readback
        ${standin_readback_files})
# Every picture of the corpus inside its view box, its labels apart.
file(GLOB corpus_files ${corpus}/*.gpx)
add_test(NAME standin.svg_in_view
    COMMAND ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/svg_in_view.py
        --host ${PROJECT_BINARY_DIR}/bin/gpx-import --work ${standin_work}/svg_in_view
        ${PROJECT_SOURCE_DIR}/examples/example.gpx ${standin_scripts}/labels.gpx ${corpus_files})
set_tests_properties(standin.host_errors standin.readback standin.svg_in_view PROPERTIES
    TIMEOUT 600)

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
  # Every file of the corpus (the malformed ones fail alike) and the example.
  # SVGs and DXF text must be byte for byte identical (--ulps 0): the
  # projection's sine, cosine and tangent are its own, the same bits on every
  # platform.
  add_test(NAME wine.standin_same_drawing
      COMMAND ${PDGPX_SYSTEM_PYTHON} ${standin_scripts}/same_drawing.py
          --native ${PROJECT_BINARY_DIR}/bin/gpx-import
          --windows ${PDGPX_WIN32_DIR}/bin/gpx-import.exe --wine ${PDGPX_WINE_RUN}
          --work ${standin_work}/same --ulps 0
          ${PROJECT_SOURCE_DIR}/examples/example.gpx ${corpus_files})
  set_tests_properties(wine.standin_host_errors wine.standin_same_drawing PROPERTIES
      FIXTURES_REQUIRED wine ENVIRONMENT WINEPREFIX=${PDGPX_WINEPREFIX} TIMEOUT 1200)
endif()
