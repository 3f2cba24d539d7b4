# Accuracy of the UTM projection against GeographicLib's transverse Mercator,
# a dependency of this test alone; native tree only.
if(NOT WIN32 AND NOT PDGPX_SANITIZE)
  find_path(PDGPX_GEOGRAPHICLIB_INCLUDE GeographicLib/TransverseMercator.hpp)
  find_library(PDGPX_GEOGRAPHICLIB_LIBRARY GeographicLib)
  if(PDGPX_GEOGRAPHICLIB_INCLUDE AND PDGPX_GEOGRAPHICLIB_LIBRARY)
    add_executable(utm_accuracy_test ${PROJECT_SOURCE_DIR}/tests/utm/utm_accuracy_test.cpp)
    target_include_directories(utm_accuracy_test SYSTEM PRIVATE ${PDGPX_GEOGRAPHICLIB_INCLUDE})
    target_link_libraries(utm_accuracy_test PRIVATE
        pdgpx_lib ${PDGPX_GEOGRAPHICLIB_LIBRARY} GTest::gtest GTest::gtest_main)
    include(GoogleTest)
    gtest_discover_tests(utm_accuracy_test DISCOVERY_TIMEOUT 60)
  else()
    message(WARNING "GeographicLib not found: the UTM accuracy test is skipped")
  endif()
endif()
