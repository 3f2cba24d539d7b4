# The projection in lanes against LatLonToUtm, bit for bit, in every width
# the processor offers (tests/utm/utm_lanes_same_bits.cpp): natively, with
# the sanitizers, and in the 32-bit Windows build under Wine.
add_executable(utm_lanes_same_bits ${PROJECT_SOURCE_DIR}/tests/utm/utm_lanes_same_bits.cpp)
target_link_libraries(utm_lanes_same_bits PRIVATE pdgpx_lib)
if(NOT WIN32 AND NOT PDGPX_SANITIZE)
  add_test(NAME utm_lanes_same_bits COMMAND utm_lanes_same_bits)
  set_tests_properties(utm_lanes_same_bits PROPERTIES TIMEOUT 600)
endif()
pdgpx_add_sanitize_test(NAME utm_lanes_same_bits COMMAND utm_lanes_same_bits)
pdgpx_add_wine_test(NAME utm_lanes_same_bits COMMAND utm_lanes_same_bits.exe)
