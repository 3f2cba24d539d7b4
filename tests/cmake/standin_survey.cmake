# The host's survey of a GPX file (standin/host/gpx_survey.h): natively, and
# under AddressSanitizer and UBSan.
if(NOT TARGET standin_gpx_survey OR WIN32)
  return()
endif()

add_executable(standin_survey_test ${CMAKE_CURRENT_LIST_DIR}/../standin/gpx_survey_test.cpp)
target_link_libraries(standin_survey_test PRIVATE standin_gpx_survey GTest::gtest GTest::gtest_main)
target_compile_definitions(standin_survey_test PRIVATE PDGPX_CORPUS_DIR="${PDGPX_CORPUS}")
pdgpx_add_sanitize_test(NAME standin_survey_test COMMAND standin_survey_test)
if(PDGPX_SANITIZE)
  return()
endif()
include(GoogleTest)
gtest_discover_tests(standin_survey_test TEST_PREFIX standin. DISCOVERY_TIMEOUT 60)
