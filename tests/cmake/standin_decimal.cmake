# The writers' number text against the library's std::to_chars: natively,
# under AddressSanitizer and UBSan, and on 32-bit Windows under Wine, where
# the writers' formatting runs in 32-bit arithmetic.
if(NOT TARGET standin_export)
  return()
endif()

if(WIN32)
  add_executable(decimal_same ${CMAKE_CURRENT_LIST_DIR}/../standin/decimal_same_win.cpp)
  target_link_libraries(decimal_same PRIVATE standin_export)
  # The number text's timing program under Wine (bench/decimal_timing_win.cpp).
  add_executable(decimal_timing ${PROJECT_SOURCE_DIR}/bench/decimal_timing_win.cpp)
  target_link_libraries(decimal_timing PRIVATE standin_export)
  return()
endif()

add_executable(standin_decimal_test ${CMAKE_CURRENT_LIST_DIR}/../standin/shortest_decimal_test.cpp)
target_link_libraries(standin_decimal_test PRIVATE standin_export GTest::gtest GTest::gtest_main)
pdgpx_add_sanitize_test(NAME standin_decimal_test COMMAND standin_decimal_test)
pdgpx_add_wine_test(NAME standin_decimal_same COMMAND decimal_same.exe)

# The same checks with the formatter taking a 32-bit processor's steps (the
# road it takes there for most numbers, 64-bit arithmetic in 32-bit pieces)
# natively too, and with the sanitizers.
add_executable(standin_decimal_32bit_test
    ${CMAKE_CURRENT_LIST_DIR}/../standin/shortest_decimal_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../standin/export/shortest_decimal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../standin/export/text_format.cpp)
target_compile_definitions(standin_decimal_32bit_test PRIVATE STANDIN_SHORTEST_32_BIT_STEPS=1)
target_link_libraries(standin_decimal_32bit_test PRIVATE pdgpx_flags pdgpx_text16 GTest::gtest
    GTest::gtest_main)
pdgpx_add_sanitize_test(NAME standin_decimal_32bit_test COMMAND standin_decimal_32bit_test)

if(PDGPX_SANITIZE)
  return()
endif()
include(GoogleTest)
gtest_discover_tests(standin_decimal_test TEST_PREFIX standin. DISCOVERY_TIMEOUT 60)
gtest_discover_tests(standin_decimal_32bit_test TEST_PREFIX standin.steps32.
    DISCOVERY_TIMEOUT 60)
