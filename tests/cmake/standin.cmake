# Tests of the stand-in host's side: the DXF/SVG writers, and the gpx-import
# command natively and under Wine, checked with programs that read the
# results (ezdxf, xmllint).

if(NOT TARGET standin_export)
  return()
endif()

if(NOT WIN32)
  add_executable(standin_export_test ${CMAKE_CURRENT_LIST_DIR}/../standin/export_test.cpp)
  target_link_libraries(standin_export_test PRIVATE standin_export GTest::gtest GTest::gtest_main)
  include(GoogleTest)
  if(NOT PDGPX_SANITIZE)
    gtest_discover_tests(standin_export_test DISCOVERY_TIMEOUT 60)
  endif()
  pdgpx_add_sanitize_test(NAME standin_export_test COMMAND standin_export_test)
endif()
