# clang-tidy (checks in .clang-tidy), cppcheck (findings looked at and
# suppressed in tests/static_analysis/cppcheck-suppressions.txt, each with its
# reason) and clang-format (.clang-format) over the plug-in's own sources,
# using this tree's compile_commands.json. Native tree only; two jobs each,
# well under three minutes together.
if(WIN32 OR CMAKE_CROSSCOMPILING OR PDGPX_SANITIZE)
  return()
endif()

# A missing tool leaves its analysis out with a warning, and the test says
# so as skipped; under CI (the environment variable CI set) the analysis
# must run, so there the test fails instead.
function(pdgpx_missing_analysis name tool)
  set(test static_analysis.${name})
  if(DEFINED ENV{CI})
    message(WARNING "${tool} not found: ${test} fails (CI is set)")
    add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo
        "failed: ${tool} is not installed, and CI needs the analysis (scripts/install-packages.sh)")
    set_tests_properties(${test} PROPERTIES FAIL_REGULAR_EXPRESSION "^failed: ")
  else()
    message(WARNING "${tool} not found: ${test} is skipped")
    add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo
        "skipped: ${tool} is not installed (scripts/install-packages.sh)")
    set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: ")
  endif()
endfunction()

find_program(PDGPX_CLANG_TIDY NAMES clang-tidy clang-tidy-14)
find_program(PDGPX_RUN_CLANG_TIDY NAMES run-clang-tidy run-clang-tidy-14 run-clang-tidy.py)
if(PDGPX_CLANG_TIDY AND PDGPX_RUN_CLANG_TIDY)
  add_test(NAME static_analysis.clang_tidy
      COMMAND ${PROJECT_SOURCE_DIR}/tests/static_analysis/run_clang_tidy.sh
              ${PDGPX_RUN_CLANG_TIDY} ${PDGPX_CLANG_TIDY} ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} 2)
  set_tests_properties(static_analysis.clang_tidy PROPERTIES TIMEOUT 300 PROCESSORS 2)
else()
  pdgpx_missing_analysis(clang_tidy "clang-tidy or run-clang-tidy")
endif()

# unusedFunction is left out: the tests and fuzz programs, which call the
# interface functions it would report, are not part of the analysed sources.
find_program(PDGPX_CPPCHECK cppcheck)
if(PDGPX_CPPCHECK)
  set(cppcheck_filters)
  foreach(area plugin core xml gpx platform)
    list(APPEND cppcheck_filters --file-filter=${PROJECT_SOURCE_DIR}/${area}/*)
  endforeach()
  add_test(NAME static_analysis.cppcheck
      COMMAND ${PDGPX_CPPCHECK} --project=${CMAKE_BINARY_DIR}/compile_commands.json
              ${cppcheck_filters}
              --enable=warning,style,performance,portability --std=c++20 --inline-suppr
              --suppressions-list=${PROJECT_SOURCE_DIR}/tests/static_analysis/cppcheck-suppressions.txt
              --error-exitcode=1 --quiet -j 2)
  set_tests_properties(static_analysis.cppcheck PROPERTIES TIMEOUT 300 PROCESSORS 2)
else()
  pdgpx_missing_analysis(cppcheck cppcheck)
endif()

# clang-format (.clang-format) over every C++ folder of the tree: the test
# fails on any file that the tool would change.
find_program(PDGPX_CLANG_FORMAT NAMES clang-format clang-format-14)
if(PDGPX_CLANG_FORMAT)
  set(pdgpx_format_globs)
  foreach(area platform xml gpx core plugin standin tests bench fuzz)
    list(APPEND pdgpx_format_globs
        ${PROJECT_SOURCE_DIR}/${area}/*.h ${PROJECT_SOURCE_DIR}/${area}/*.cpp
        ${PROJECT_SOURCE_DIR}/${area}/*.inc)
  endforeach()
  file(GLOB_RECURSE pdgpx_formatted CONFIGURE_DEPENDS ${pdgpx_format_globs})
  add_test(NAME static_analysis.clang_format
      COMMAND ${PDGPX_CLANG_FORMAT} --dry-run --Werror ${pdgpx_formatted})
else()
  pdgpx_missing_analysis(clang_format clang-format)
endif()
