# The plug-in's face as a host sees it: a helper that calls stdcall functions
# and measures what they pop, and a test host that loads pdgpx.dll and checks
# its marker string, version resource and twelve entry points (under Wine).

if(WIN32)
  # Linked by every Windows test program that calls entry points through a
  # bare address.
  add_library(stdcall_call STATIC ${PROJECT_SOURCE_DIR}/tests/wine/stdcall_call.cpp)
  target_link_libraries(stdcall_call PUBLIC pdgpx_flags)

  add_executable(stdcall_call_test ${PROJECT_SOURCE_DIR}/tests/wine/stdcall_call_test.cpp)
  target_link_libraries(stdcall_call_test PRIVATE stdcall_call)
endif()
pdgpx_add_wine_test(NAME stdcall_call_test COMMAND stdcall_call_test.exe)
