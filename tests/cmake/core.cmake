# The core binding's and the stand-in core's tests.

set(PDSI_CORE_LIBRARIES
    Pandrel PdCoreNoFirst PdCoreNo134 PdCoreNoLast PdCoreNoStrAddDrwNew)

if(TARGET unit_tests)
  # The unit tests load the stand-in cores from their own folder.
  target_compile_definitions(unit_tests PRIVATE
      PDSI_CORE_DIR="$<TARGET_FILE_DIR:Pandrel>")
  add_dependencies(unit_tests ${PDSI_CORE_LIBRARIES})
endif()

# Under Wine: the real plug-in with the stand-in cores, each scenario in a
# process of its own (the plug-in's state is process-wide). The programs call
# the plug-in through the stdcall caller of tests/wine.
set(PDSI_WINE_SCENARIOS
    no-library refused-library
    missing-first missing-134 missing-last missing-stradd-drwnew
    interface-1 file-missing file-refused
    two-imports named-core records misaligned-stack)

if(EXISTS ${PROJECT_SOURCE_DIR}/tests/wine/stdcall_call.h)
  if(WIN32)
    add_executable(core_wine_test ${PROJECT_SOURCE_DIR}/tests/wine/core_wine_test.cpp)
    target_link_libraries(core_wine_test PRIVATE pdgpx_flags stdcall_call)
    target_link_options(core_wine_test PRIVATE -municode)
    add_dependencies(core_wine_test pdgpx ${PDSI_CORE_LIBRARIES})
  endif()
  foreach(scenario IN LISTS PDSI_WINE_SCENARIOS)
    pdgpx_add_wine_test(NAME core.${scenario} COMMAND core_wine_test.exe ${scenario})
  endforeach()
endif()
