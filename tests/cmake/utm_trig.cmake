# The projection gives the same bits in every build: the Windows build's
# utm_same_bits.exe writes LatLonToUtm and gpx::Sin, Cos and Tan over a fixed
# grid to a file (under Wine), and the native utm_same_bits compares its own
# results with it, bit for bit.
if(PDGPX_SANITIZE)
  return()
endif()
add_executable(utm_same_bits ${PROJECT_SOURCE_DIR}/tests/utm/utm_same_bits.cpp)
target_link_libraries(utm_same_bits PRIVATE pdgpx_lib)
if(WIN32 OR NOT PDGPX_HAVE_WIN32)
  return()
endif()
pdgpx_add_wine_test(NAME utm_same_bits_windows COMMAND utm_same_bits.exe --write utm_same_bits.txt)
set_tests_properties(wine.utm_same_bits_windows PROPERTIES FIXTURES_SETUP utm_windows_bits)
add_test(NAME wine.utm_same_bits
    COMMAND utm_same_bits --compare ${PDGPX_WIN32_DIR}/bin/utm_same_bits.txt)
set_tests_properties(wine.utm_same_bits PROPERTIES FIXTURES_REQUIRED utm_windows_bits)
