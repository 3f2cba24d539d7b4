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

if(WIN32)
  # A host of our own: loads pdgpx.dll from its folder and checks it.
  add_executable(plugin_face_test ${PROJECT_SOURCE_DIR}/tests/wine/plugin_face_test.cpp)
  target_link_libraries(plugin_face_test PRIVATE stdcall_call version)
  target_compile_definitions(plugin_face_test PRIVATE
      PDGPX_TEST_VERSION_TEXT=u"${PROJECT_VERSION}"
      PDGPX_TEST_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
      PDGPX_TEST_VERSION_MINOR=${PROJECT_VERSION_MINOR}
      PDGPX_TEST_VERSION_PATCH=${PROJECT_VERSION_PATCH})
  add_dependencies(plugin_face_test pdgpx)
endif()
pdgpx_add_wine_test(NAME plugin_face_test COMMAND plugin_face_test.exe)
