# The native libpdgpx.so as a host's dynamic loader sees it: its dynamic
# symbol table defines the twelve entry points and nothing else (the tests
# link the same objects through the static pdgpx_lib instead). The plain
# native tree only: the sanitizer tree's instrumentation adds its own names.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT PDGPX_SANITIZE)
  add_test(NAME so_check
      COMMAND ${PROJECT_SOURCE_DIR}/tests/so_check.sh $<TARGET_FILE:pdgpx> ${CMAKE_NM})
  set_tests_properties(so_check PROPERTIES TIMEOUT 60)
endif()
