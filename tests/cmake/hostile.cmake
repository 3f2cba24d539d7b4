# Hostile and broken files: imported natively through PdPlug_Import with the
# stand-in core (also in the sanitizer tree, with ASan, UBSan and LeakSanitizer),
# a few small ones under valgrind, and the same fixtures through the real
# pdgpx.dll under Wine, together with a host that imports 1000 times in a row.

if(NOT TARGET Pandrel)
  return()
endif()

if(NOT WIN32)
  add_executable(hostile_test ${PROJECT_SOURCE_DIR}/tests/hostile/hostile_test.cpp)
  target_link_libraries(hostile_test PRIVATE pdgpx_lib GTest::gtest GTest::gtest_main)
  target_compile_definitions(hostile_test PRIVATE PDGPX_HOSTILE_CORE="$<TARGET_FILE:Pandrel>")
  add_dependencies(hostile_test Pandrel)

  # A plain program (no test framework) for valgrind's leak check.
  add_executable(hostile_valgrind ${PROJECT_SOURCE_DIR}/tests/hostile/hostile_valgrind.cpp)
  target_link_libraries(hostile_valgrind PRIVATE pdgpx_lib)
  target_compile_definitions(hostile_valgrind PRIVATE PDGPX_HOSTILE_CORE="$<TARGET_FILE:Pandrel>")
  add_dependencies(hostile_valgrind Pandrel)

  if(NOT PDGPX_SANITIZE)
    include(GoogleTest)
    gtest_discover_tests(hostile_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    find_program(PDGPX_VALGRIND valgrind)
    if(PDGPX_VALGRIND)
      add_test(NAME hostile_valgrind
          COMMAND ${PDGPX_VALGRIND} --tool=memcheck --error-exitcode=1 --leak-check=full
                  --errors-for-leak-kinds=definite,indirect,possible
                  $<TARGET_FILE:hostile_valgrind>)
      set_tests_properties(hostile_valgrind PROPERTIES TIMEOUT 600)
    else()
      message(WARNING "valgrind not found: hostile_valgrind is not run")
    endif()
  endif()
  pdgpx_add_sanitize_test(NAME hostile_test COMMAND hostile_test)
endif()

if(WIN32)
  add_executable(hostile_wine_test ${PROJECT_SOURCE_DIR}/tests/wine/hostile_wine_test.cpp
      ${PROJECT_SOURCE_DIR}/tests/wine/plugin_host_support.cpp)
  target_link_libraries(hostile_wine_test PRIVATE pdgpx_lib)
  target_link_options(hostile_wine_test PRIVATE -municode)
  add_dependencies(hostile_wine_test pdgpx Pandrel)

  add_executable(repeat_import_test ${PROJECT_SOURCE_DIR}/tests/wine/repeat_import_test.cpp
      ${PROJECT_SOURCE_DIR}/tests/wine/plugin_host_support.cpp)
  target_link_libraries(repeat_import_test PRIVATE pdgpx_flags psapi)
  target_link_options(repeat_import_test PRIVATE -municode)
  add_dependencies(repeat_import_test pdgpx Pandrel PdCoreNoLast)
endif()
pdgpx_add_wine_test(NAME hostile.large COMMAND hostile_wine_test.exe --large TIMEOUT 600)
pdgpx_add_wine_test(NAME hostile.small COMMAND hostile_wine_test.exe --small TIMEOUT 600)
pdgpx_add_wine_test(NAME hostile.repeat_imports COMMAND repeat_import_test.exe TIMEOUT 600)
