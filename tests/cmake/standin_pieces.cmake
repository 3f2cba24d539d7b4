# The stand-in writers' ordered parallel formatting (standin/export/
# ordered_pieces.h): natively, and under AddressSanitizer and UBSan.
if(NOT TARGET standin_export OR WIN32)
  return()
endif()

add_executable(standin_pieces_test ${CMAKE_CURRENT_LIST_DIR}/../standin/ordered_pieces_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../standin/dxf_tracks_test.cpp)
target_link_libraries(standin_pieces_test PRIVATE standin_export GTest::gtest GTest::gtest_main)
pdgpx_add_sanitize_test(NAME standin_pieces_test COMMAND standin_pieces_test)
if(PDGPX_SANITIZE)
  return()
endif()
include(GoogleTest)
gtest_discover_tests(standin_pieces_test TEST_PREFIX standin. DISCOVERY_TIMEOUT 60)

# The DXF tracks written by a process that may run on one processor only,
# where they go straight into the file's blocks instead of through workers.
find_program(PDGPX_TASKSET taskset)
if(PDGPX_TASKSET)
  add_test(NAME standin.dxf_tracks_one_processor
      COMMAND ${PDGPX_TASKSET} -c 0 $<TARGET_FILE:standin_pieces_test> --gtest_filter=DxfTracks.*)
endif()
